#include "tests/support/tools/GeneratedClips.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/crypto/Crypto.h"
#include "tests/support/tools/OutsideTools.h"

namespace hlx::testtools {

namespace {

// Runs the command through the shell; its exit status is 0 when `ok`.
std::string Run(const std::string& command, bool& ok) {
  std::string out;
  ok = false;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "cannot start the shell";
  std::array<char, 4096> chunk;
  std::size_t n = 0;
  while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) out.append(chunk.data(), n);
  const int status = ::pclose(pipe);
  ok = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return out;
}

bool RunFfmpeg(const std::string& ffmpeg, const std::string& arguments, const std::string& output, std::string* log) {
  bool ok = false;
  const std::string messages = Run(ShellQuoted(ffmpeg) + " " + arguments + " " + ShellQuoted(output) + " 2>&1", ok);
  if (log != nullptr) *log = messages;
  return ok;
}

std::string Hex(const hlx::crypto::Sha256Digest& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (std::uint8_t byte : digest) {
    text += kHex[byte >> 4];
    text += kHex[byte & 0xF];
  }
  return text;
}

// The cache entry's name: the SHA-256 of what decides the clip's bytes, in
// hex, with the output's extension.
std::string EntryName(const std::string& ffmpeg, const std::string& arguments, const std::string& extension) {
  struct stat info {};
  if (::stat(ffmpeg.c_str(), &info) != 0) return {};
  const std::string identity = ffmpeg + "\n" + std::to_string(info.st_size) + "\n" +
                               std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) +
                               "\n" + arguments + "\n" + extension;
  hlx::crypto::Sha256Digest digest{};
  if (!hlx::crypto::Sha256(std::span(reinterpret_cast<const std::uint8_t*>(identity.data()), identity.size()),
                           digest)) {
    return {};
  }
  return Hex(digest) + extension;
}

// The SHA-256 of the file's bytes in hex, empty when it cannot be read.
std::string FileDigest(const std::string& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  std::ifstream in(path, std::ios::binary);
  if (error || !in) return {};
  std::vector<char> bytes(size);
  hlx::crypto::Sha256Digest digest{};
  if (!in.read(bytes.data(), static_cast<std::streamsize>(size)) ||
      !hlx::crypto::Sha256(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), digest)) {
    return {};
  }
  return Hex(digest);
}

bool CopyOut(const std::string& entry, const std::string& output, std::string* log) {
  std::error_code error;
  std::filesystem::copy_file(entry, output, std::filesystem::copy_options::overwrite_existing, error);
  if (!error) return true;
  if (log != nullptr) *log = "cannot copy " + entry + " to " + output + ": " + error.message();
  return false;
}

// Makes `output` with ffmpeg's `arguments`, through the cache entry that
// `identity` (what decides the clip's bytes besides ffmpeg and the
// extension) names when there is a cache.
bool MakeThroughCache(const std::string& arguments, const std::string& identity, const std::string& output,
                      std::string* log) {
  const std::string ffmpeg = FindTool("ffmpeg");
  if (ffmpeg.empty()) {
    if (log != nullptr) *log = "ffmpeg is not installed";
    return false;
  }
  const std::string cache = ClipCacheFolder();
  if (cache.empty() || identity.empty()) return RunFfmpeg(ffmpeg, arguments, output, log);

  const std::string extension = std::filesystem::path(output).extension().string();
  const std::string name = EntryName(ffmpeg, identity, extension);
  std::error_code error;
  std::filesystem::create_directories(cache, error);
  if (name.empty() || error) return RunFfmpeg(ffmpeg, arguments, output, log);
  const std::string entry = cache + "/" + name;
  if (std::filesystem::is_regular_file(entry, error)) return CopyOut(entry, output, log);

  // Hidden, of this process and call, with the entry's extension.
  static std::atomic<unsigned> calls{0};
  const std::string partial = cache + "/." + name.substr(0, 64) + "-" + std::to_string(::getpid()) + "-" +
                              std::to_string(++calls) + extension;
  if (!RunFfmpeg(ffmpeg, arguments, partial, log)) {
    std::filesystem::remove(partial, error);
    return false;
  }
  // Another process may have put the same clip in place meanwhile: the
  // rename replaces it with equal bytes in one step.
  std::filesystem::rename(partial, entry, error);
  if (error) {
    if (log != nullptr) *log = "cannot put " + partial + " in place: " + error.message();
    std::filesystem::remove(partial, error);
    return false;
  }
  return CopyOut(entry, output, log);
}

}  // namespace

std::string ClipCacheFolder() {
  const char* folder = std::getenv("HLX_CLIP_CACHE");
  return folder != nullptr ? std::string(folder) : std::string();
}

bool MakeGeneratedClip(const std::string& arguments, const std::string& output, std::string* log) {
  return MakeThroughCache(arguments, arguments, output, log);
}

bool MakeClipFromFile(const std::string& arguments, const std::string& input, const std::string& output,
                      std::string* log) {
  static constexpr std::string_view kInput = "{input}";
  const std::size_t at = arguments.find(kInput);
  if (at == std::string::npos) {
    if (log != nullptr) *log = "no {input} in the arguments: " + arguments;
    return false;
  }
  std::string run = arguments, identity = arguments;
  run.replace(at, kInput.size(), ShellQuoted(input));
  // A file that cannot be read names no entry: ffmpeg runs and says why.
  const std::string digest = FileDigest(input);
  if (!digest.empty()) identity.replace(at, kInput.size(), "<file " + digest + ">");
  return MakeThroughCache(run, digest.empty() ? std::string() : identity, output, log);
}

}  // namespace hlx::testtools
