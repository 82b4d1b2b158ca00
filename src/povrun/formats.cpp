// SPDX-License-Identifier: GPL-3.0-or-later
#include "povrun/formats.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>

namespace lumari::povrun {

namespace fs = std::filesystem;

namespace {

// The largest 16-bit sample. A PPM header must name exactly this value, so 8-bit PPMs are refused.
constexpr unsigned kFull = 65535;
// A TARGA header is 18 bytes before its ID field. A dump header is width then height, each as two
// little-endian bytes.
constexpr std::size_t kTargaHeader = 18, kDumpHeader = 4;
// Only this many leading bytes of a file are read when looking for its header.
constexpr std::size_t kHeaderRead = 4096;  // 3.7's header, comments included, is far shorter

// Maps 0..65535 to the nearest of 0..255. A TARGA byte k scaled by 257 comes back as k: (257k·255
// + 32767) / 65535 = k. For 65534, (16711170 + 32767) / 65535 gives 255. The arithmetic is
// unsigned, and its largest value is 65535·255 + 32767, which fits.
std::uint8_t Rounded(std::uint16_t v) { return static_cast<std::uint8_t>((v * 255u + kFull / 2) / kFull); }
// Truncates instead of rounding: 65534 becomes 16711170 / 65535 = 254, where Rounded gives 255.
std::uint8_t Floored(std::uint16_t v) { return static_cast<std::uint8_t>(v * 255u / kFull); }

// The next number of a PPM header, skipping blanks and '#' comments; nullopt at the end.
std::optional<unsigned> HeaderNumber(std::span<const std::uint8_t> b, std::size_t& at) {
  // A '#' comment runs up to its newline, and the newline itself is then skipped as a blank.
  while (at < b.size()) {
    if (b[at] == '#') {
      while (at < b.size() && b[at] != '\n') ++at;
    } else if (std::isspace(b[at])) {
      ++at;
    } else {
      break;
    }
  }
  // Anything other than a digit here, such as a sign, ends the header as unreadable.
  if (at >= b.size() || !std::isdigit(b[at])) return std::nullopt;
  unsigned value = 0;
  while (at < b.size() && std::isdigit(b[at])) {
    // Guards against unsigned overflow. Once the value passes 100000000 another digit is refused,
    // so the largest value accepted is 1000000009.
    if (value > 100000000) return std::nullopt;
    value = value * 10 + (b[at++] - '0');
  }
  return value;
}

// Little-endian: 640 is appended as 0x80, then 0x02.
void Put16(std::string& out, int value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

// Reads `length` bytes at `offset`, again after short reads; false at the end or on an error.
bool ReadAt(int fd, std::uint8_t* into, std::size_t length, std::uint64_t offset) {
  // pread leaves the descriptor's offset alone, so parts can be read at any row in any order. A
  // zero return means end of file and fails the read, as an error does.
  while (length > 0) {
    const ssize_t n = ::pread(fd, into, length, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    into += n;
    length -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

// Both ends are included, and rows count from 1.
bool InRows(const Area& area, int row) { return row >= area.firstRow && row <= area.lastRow; }

std::string SizeText(Size size) { return std::to_string(size.width) + " x " + std::to_string(size.height); }

// The header of the image open at `fd`, and whether the file holds all its pixels.
std::optional<RenderedHeader> HeaderOf(int fd, bool& whole) {
  // One read from offset 0 is taken as the header's bytes. Whole means the file is at least as
  // long as header plus rows; extra bytes after the image are allowed here. A 640 x 480 PPM with
  // the 17-byte header "P6\n640 480\n65535\n" needs 17 + 3840·480 = 1843217 bytes.
  std::array<std::uint8_t, kHeaderRead> start{};
  ssize_t n = 0;
  while ((n = ::pread(fd, start.data(), start.size(), 0)) < 0 && errno == EINTR) {}
  if (n <= 0) return std::nullopt;
  const auto header = ReadRenderedHeader(std::span(start.data(), static_cast<std::size_t>(n)));
  struct stat st {};
  // Stays false when no header was recognised.
  whole = header && ::fstat(fd, &st) == 0 &&
          static_cast<std::uint64_t>(st.st_size) >= header->samplesAt + header->RowBytes() * header->size.height;
  return header;
}

std::optional<RenderedHeader> ReadTargaHeader(std::span<const std::uint8_t> b) {
  // The checks are colour-map type 0, image type 2 (uncompressed true-colour) and 24 bits a pixel.
  // Width and height are little-endian at bytes 12 to 15. Byte 0 is the ID length, so the pixels
  // begin after header and ID. Bit 0x20 of byte 17 marks top row first.
  if (b.size() < kTargaHeader || b[1] != 0 || b[2] != 2 || b[16] != 24) return std::nullopt;
  const int width = b[12] | b[13] << 8, height = b[14] | b[15] << 8;
  if (width == 0 || height == 0) return std::nullopt;
  return RenderedHeader{{width, height}, kTargaHeader + b[0], true, (b[17] & 0x20) != 0};
}

}  // namespace

std::optional<RenderedHeader> ReadRenderedHeader(std::span<const std::uint8_t> b) {
  // Anything not starting "P6" is tried as a TARGA.
  if (b.size() < 2 || b[0] != 'P' || b[1] != '6') return ReadTargaHeader(b);
  std::size_t at = 2;
  const auto width = HeaderNumber(b, at), height = HeaderNumber(b, at), most = HeaderNumber(b, at);
  if (!width || !height || !most || *most != kFull || *width == 0 || *height == 0 || *width > kMaxImageSide ||
      *height > kMaxImageSide || at >= b.size() || !std::isspace(b[at]))
    return std::nullopt;
  // Exactly one blank byte after the largest value is skipped, so a sample byte that looks like a
  // blank is not eaten.
  return RenderedHeader{{static_cast<int>(*width), static_cast<int>(*height)}, at + 1};  // one blank ends it
}

// False both when the file cannot be opened and when it is not an image of either kind.
bool RenderedIsWhole(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool whole = false;
  HeaderOf(fd, whole);
  ::close(fd);
  return whole;
}

// Checks run in order: readable, not empty, a 16-bit PPM, the asked size, then the exact length.
// Only the first problem found is returned.
std::string ImageProblem(const fs::path& file, Size size) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return file.string() + " cannot be read (" + std::strerror(errno) + ")";
  std::array<std::uint8_t, kHeaderRead> start{};
  ssize_t n = 0;
  while ((n = ::pread(fd, start.data(), start.size(), 0)) < 0 && errno == EINTR) {}
  struct stat st {};
  const bool stated = ::fstat(fd, &st) == 0;
  ::close(fd);
  if (n <= 0) return "it sent nothing";
  const std::span<const std::uint8_t> bytes(start.data(), static_cast<std::size_t>(n));
  const auto header = ReadRenderedHeader(bytes);
  // A TARGA is reported here too, since only the 16-bit PPM is accepted.
  if (!header || header->targa) {
    // A shell's start-up files that print something print it before the image.
    const auto image = std::search(bytes.begin(), bytes.end(), std::begin("P6\n"), std::end("P6\n") - 1);
    // The text is everything before "P6\n", or up to the first 60 bytes when it never appears.
    // Unprintable bytes become spaces.
    std::string text(bytes.begin(), image != bytes.end() ? image : bytes.begin() + std::min<ssize_t>(n, 60));
    for (char& c : text)
      if (!std::isprint(static_cast<unsigned char>(c))) c = ' ';
    // "P6\n" found after some bytes means text was printed ahead of the image.
    if (image != bytes.end() && image != bytes.begin())
      return "it sent \"" + text.substr(0, 80) +
             "\" before the image: a greeting of its shell's start-up files, which must print nothing when ssh runs "
             "a command";
    return "it sent " + std::to_string(st.st_size) + " bytes that are not a 16-bit image (\"" + text.substr(0, 40) +
           "\")";
  }
  if (header->size.width != size.width || header->size.height != size.height)
    return "it sent an image of " + SizeText(header->size) + " pixels, not " + SizeText(size);
  // The expected length uses the asked height, which the header has just been shown to match.
  const std::uint64_t length = header->samplesAt + header->RowBytes() * static_cast<std::uint64_t>(size.height);
  if (!stated) return file.string() + " cannot be read (" + std::strerror(errno) + ")";
  const auto sent = static_cast<std::uint64_t>(st.st_size);
  if (sent < length)
    return "its image ends after " + std::to_string(sent) + " of its " + std::to_string(length) + " bytes";
  // A file longer than the image is a problem here, though HeaderOf counts it as whole.
  if (sent > length) return "it sent " + std::to_string(sent - length) + " bytes after the image";
  return {};
}

RenderedRows::~RenderedRows() {
  // Each part's descriptor is pushed in Open before its header is checked, so a part that failed
  // is closed here too.
  for (const OpenPart& part : parts_) ::close(part.fd);
}

// Stops at the first part that fails and leaves earlier parts open. A second call appends to the
// parts already held.
std::string RenderedRows::Open(const std::vector<Part>& parts, Size size) {
  size_ = size;
  for (const Part& part : parts) {
    const int fd = ::open(part.file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return part.file.string() + " cannot be read (" + std::strerror(errno) + ")";
    parts_.push_back({part, fd, {}});
    bool whole = false;
    const auto header = HeaderOf(fd, whole);
    if (!header) return part.file.string() + " is not an image as POV-Ray renders it";
    if (header->size.width != size.width || header->size.height != size.height)
      return part.file.string() + " holds an image of " + SizeText(header->size) + " pixels, not " + SizeText(size);
    if (!whole) return part.file.string() + " ends before its last row";
    parts_.back().header = *header;
  }
  return {};
}

bool RenderedRows::Read(int row, std::vector<std::uint16_t>& rgb) {
  // Starts the row as black, so a row no part covers reads as zeros.
  rgb.assign(static_cast<std::size_t>(size_.width) * 3, 0);
  for (const OpenPart& part : parts_) {
    // The first part whose rows include `row` gives it; parts after it are not consulted for that
    // row.
    if (row < part.part.firstRow || row > part.part.lastRow) continue;
    const RenderedHeader& header = part.header;
    // A bottom-up file stores the last row first. With height 480, row 1 is at index 479 and row
    // 480 at index 0.
    const int index = header.topFirst ? row - 1 : size_.height - row;
    buffer_.resize(header.RowBytes());
    if (!ReadAt(part.fd, buffer_.data(), buffer_.size(), header.samplesAt + header.RowBytes() * index)) return false;
    if (header.targa) {
      for (std::size_t x = 0; x < rgb.size() / 3; ++x)
        for (std::size_t c = 0; c < 3; ++c) rgb[x * 3 + c] = static_cast<std::uint16_t>(buffer_[x * 3 + 2 - c] * 257);
    } else {
      for (std::size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<std::uint16_t>(buffer_[2 * i] << 8 | buffer_[2 * i + 1]);
    }
    return true;
  }
  return true;
}

std::vector<std::string> Encoder::Headers() const {
  // One header for each file that Files() counts. Raw has three files with empty headers.
  switch (format_) {
    case Format::Targa: {
      // Twelve bytes: no ID, no colour map, image type 2. With width, height, depth and descriptor
      // the header is 12 + 2 + 2 + 1 + 1 = 18 bytes, which is kTargaHeader.
      std::string header = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
      Put16(header, size_.width);
      Put16(header, size_.height);
      header.push_back(24);
      header.push_back(0x20);  // top row first
      return {header};
    }
    case Format::Dump: {
      std::string header;
      Put16(header, size_.width);
      Put16(header, size_.height);
      return {header};
    }
    case Format::Raw: return {"", "", ""};
    case Format::None: return {};
  }
  return {};
}

void Encoder::Row(int row, std::span<const std::uint16_t> rgb, std::vector<std::string>& bytes) const {
  const bool rowAsked = InRows(area_, row);
  // The columns outside the asked ones stay black.
  const auto first = static_cast<std::size_t>(area_.firstColumn - 1), last = static_cast<std::size_t>(area_.lastColumn);
  const auto width = static_cast<std::size_t>(size_.width);
  // Appends one channel of the row as `width` bytes, zero outside the asked columns.
  const auto plane = [&](std::string& out, int channel) {
    const std::size_t at = out.size();
    out.resize(at + width, 0);
    for (std::size_t x = first; x < last; ++x) out[at + x] = static_cast<char>(Floored(rgb[x * 3 + channel]));
  };
  switch (format_) {
    case Format::Targa: {
      std::string& out = bytes[0];
      const std::size_t at = out.size();
      // TARGA always appends a full row, black when the row was not asked, so the file holds every
      // row of the image.
      out.resize(at + width * 3, 0);
      if (!rowAsked) return;
      for (std::size_t x = first; x < last; ++x) {
        // Written as blue, green, red, matching what the reader above expects.
        out[at + x * 3] = static_cast<char>(Rounded(rgb[x * 3 + 2]));
        out[at + x * 3 + 1] = static_cast<char>(Rounded(rgb[x * 3 + 1]));
        out[at + x * 3 + 2] = static_cast<char>(Rounded(rgb[x * 3]));
      }
      return;
    }
    case Format::Dump:
      if (!rowAsked) return;
      Put16(bytes[0], row - 1);  // 2.x numbered the lines from 0
      // Each dump line is its number, then the red, green and blue planes of the row.
      for (int channel = 0; channel < 3; ++channel) plane(bytes[0], channel);
      return;
    case Format::Raw:
      if (!rowAsked) return;
      // Raw gives each channel its own file, one plane a row.
      for (int channel = 0; channel < 3; ++channel) plane(bytes[static_cast<std::size_t>(channel)], channel);
      return;
    case Format::None: return;
  }
}

// For 640 x 480 with every row asked: TARGA is 18 + 640·3·480 = 921618 bytes, and dump is 4 +
// 480·(2 + 1920) = 922564. Raw is 307200 bytes in each of its three files.
std::vector<std::uint64_t> Encoder::Lengths() const {
  const auto width = static_cast<std::uint64_t>(size_.width);
  const auto rows = static_cast<std::uint64_t>(area_.lastRow - area_.firstRow + 1);
  switch (format_) {
    case Format::Targa: return {kTargaHeader + width * 3 * static_cast<std::uint64_t>(size_.height)};
    case Format::Dump: return {kDumpHeader + rows * (2 + 3 * width)};
    case Format::Raw: return {rows * width, rows * width, rows * width};
    case Format::None: return {};
  }
  return {};
}

std::string CheckWritten(const std::vector<fs::path>& files, Format format, Size size, Area area) {
  const Encoder encoder(format, size, area);
  const auto lengths = encoder.Lengths();
  const auto headers = encoder.Headers();
  // Files must pair one-to-one with the encoder's lengths and headers.
  if (files.size() != lengths.size()) return "the runner wrote " + std::to_string(files.size()) + " files";
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string name = files[i].string();
    const int fd = ::open(files[i].c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return name + " cannot be read back (" + std::strerror(errno) + ")";
    struct stat st {};
    std::string why;
    std::string header(headers[i].size(), '\0');
    // Each file's size must match exactly. Its header is then compared byte for byte; raw's empty
    // headers read zero bytes and always match.
    if (::fstat(fd, &st) != 0 || static_cast<std::uint64_t>(st.st_size) != lengths[i]) {
      why =
          name + " holds " + std::to_string(st.st_size) + " bytes where the image needs " + std::to_string(lengths[i]);
    } else if (!ReadAt(fd, reinterpret_cast<std::uint8_t*>(header.data()), header.size(), 0) || header != headers[i]) {
      why = name + " does not begin with the header of an image of " + SizeText(size) + " pixels";
    } else if (format == Format::Dump) {
      // Each line begins with its number: the asked rows, in order.
      for (int row = area.firstRow; row <= area.lastRow && why.empty(); ++row) {
        std::uint8_t number[2];
        // A line's offset is header plus earlier lines. At width 640 from row 1, row 3's number
        // lies at 4 + 2·1922 = 3848.
        const std::uint64_t at = kDumpHeader + static_cast<std::uint64_t>(row - area.firstRow) *
                                                   (2 + 3 * static_cast<std::uint64_t>(size.width));
        if (!ReadAt(fd, number, 2, at) || (number[0] | number[1] << 8) != row - 1)
          why = name + " does not hold line " + std::to_string(row - 1) + " where it belongs";
      }
    }
    ::close(fd);
    if (!why.empty()) return why;
  }
  return {};
}

namespace {

// A new file beside `target`, removed when the object goes unless it was put in place.
// The file that `file` leads to through its links: an image written to a link is written
// through it, as POV-Ray 3.7 writes it, and the link stays.
fs::path ThroughLinks(fs::path file) {
  std::error_code ec;
  // Follows at most 40 links. A relative link is taken from the folder of the link itself. A read
  // error stops the walk at the path reached so far.
  for (int hops = 0; hops < 40 && fs::is_symlink(file, ec); ++hops) {
    const fs::path to = fs::read_symlink(file, ec);
    if (ec) break;
    file = to.is_absolute() ? to : file.parent_path() / to;
  }
  return file;
}

// The temporary file is made in the target's own folder, so the later rename stays on one file
// system and replaces the target in one step. A failed mkstemp leaves path_ empty and error_ set.
// Every later Write then fails at once, and the destructor removes nothing.
class NewFile {
 public:
  NewFile(const fs::path& file, const fs::path& record) : target_(ThroughLinks(file)) {
    const fs::path& target = target_;
    std::string name = ".";
    name += target.filename().string();
    // mkstemp replaces the six X's with characters that make the name new.
    name += ".lumari-" + std::to_string(::getpid()) + "-XXXXXX";
    std::string pattern = (target.parent_path() / name).string();
    fd_ = ::mkstemp(pattern.data());
    if (fd_ < 0) {
      error_ = std::strerror(errno);
      return;
    }
    path_ = pattern;
    struct stat st {};
    // The "INODE PATH" line is appended right after the file is made, before any image byte is
    // written.
    if (!record.empty() && ::fstat(fd_, &st) == 0)
      std::ofstream(record, std::ios::app) << st.st_ino << ' ' << path_.string() << '\n';
    // A new image keeps the mode of the one it replaces.
    struct stat old {};
    ::fchmod(fd_, ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644);
  }
  ~NewFile() {
    if (fd_ >= 0) ::close(fd_);
    // A file that was never put in place is removed, so any early return of the writer leaves
    // nothing beside the target.
    if (!path_.empty() && !placed_) ::unlink(path_.c_str());
  }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // Loops over partial writes and retries on EINTR. A write of zero bytes counts as a failure. The
  // first error sticks, and later calls write nothing.
  bool Write(std::string_view bytes) {
    while (error_.empty() && !bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) error_ = n < 0 ? std::strerror(errno) : "nothing more could be written";
      if (n > 0) bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return error_.empty();
  }
  bool Finish() {
    // The data is flushed to disk before the rename can make it the target. fd_ becomes -1 so the
    // destructor does not close the descriptor again.
    if (error_.empty() && ::fsync(fd_) != 0) error_ = std::strerror(errno);
    if (fd_ >= 0 && ::close(fd_) != 0 && error_.empty()) error_ = std::strerror(errno);
    fd_ = -1;
    return error_.empty();
  }
  bool Place() {
    // Renames onto target_, the path reached through any links, so a link the user named stays a
    // link.
    if (::rename(path_.c_str(), target_.c_str()) != 0) error_ = std::strerror(errno);
    placed_ = error_.empty();
    return placed_;
  }
  const fs::path& path() const { return path_; }
  const fs::path& target() const { return target_; }
  const std::string& error() const { return error_; }

 private:
  fs::path target_, path_;
  int fd_ = -1;
  bool placed_ = false;
  std::string error_;
};

}  // namespace

std::string WriteImageFiles(RenderedRows& rows, Format format, Size size, Area area, const std::vector<fs::path>& files,
                            const fs::path& record) {
  // Rows are encoded and written one at a time: each output's buffer holds one row and is cleared
  // after writing. Memory therefore grows with the width, not the area.
  const Encoder encoder(format, size, area);
  std::vector<std::unique_ptr<NewFile>> outputs;
  // Every temporary file is made, and listed in `record`, before any header is written.
  for (const fs::path& file : files) outputs.push_back(std::make_unique<NewFile>(file, record));
  const auto failed = [&](const NewFile& file) {
    return "the image could not be written to " + file.target().string() + " (" + file.error() + ")";
  };
  const auto headers = encoder.Headers();
  for (std::size_t i = 0; i < outputs.size(); ++i)
    if (!outputs[i]->Write(headers[i])) return failed(*outputs[i]);
  std::vector<std::string> bytes(outputs.size());
  std::vector<std::uint16_t> rgb(static_cast<std::size_t>(size.width) * 3, 0);
  const std::vector<std::uint16_t> black(rgb.size(), 0);
  for (int row = 1; row <= size.height; ++row) {
    const bool asked = InRows(area, row);
    // Dump and raw hold only the asked rows. TARGA still takes a black row for every other one.
    if (!asked && format != Format::Targa) continue;
    if (asked && !rows.Read(row, rgb)) return "the rendered image cannot be read at row " + std::to_string(row);
    encoder.Row(row, asked ? rgb : black, bytes);
    for (std::size_t i = 0; i < outputs.size(); ++i) {
      if (!outputs[i]->Write(bytes[i])) return failed(*outputs[i]);
      bytes[i].clear();
    }
  }
  std::vector<fs::path> written;
  for (const auto& output : outputs) {
    if (!output->Finish()) return failed(*output);
    written.push_back(output->path());
  }
  // The written files are read back before any target is touched. On failure, the return destroys
  // the NewFiles, which removes them.
  if (std::string why = CheckWritten(written, format, size, area); !why.empty()) {
    // Said of the file the user knows.
    for (const auto& output : outputs)
      if (const auto at = why.find(output->path().string()); at != std::string::npos)
        why.replace(at, output->path().string().size(), output->target().string());
    return "the image was not written whole: " + why + "; nothing was replaced";
  }
  // Each file is renamed over its target in turn, only after every one has been checked.
  for (const auto& output : outputs)
    if (!output->Place()) return failed(*output);
  return {};
}

}  // namespace lumari::povrun
