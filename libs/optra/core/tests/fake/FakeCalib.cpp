// A stand-in for the calibration library in the tests. The first byte of
// the image picks what it does (see the cases below); it logs what it was
// given to the file named by HLX_FAKE_CALIB_LOG.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "libs/optra/params/ModuleVersionNote.h"

#ifdef HLX_FAKE_CALIB_VERSIONED
HLX_MODULE_VERSION_NOTE(1, 2, 0, 0);
#endif

namespace {

struct Image {
  std::uint32_t width, height, stride, reserved;
  const std::uint8_t* pixels;
  std::uint64_t reserved2;
};

std::string ReadAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void Log(const Image* image, const char* input, const char* yaml, const char* output, int flag) {
  const char* log = std::getenv("HLX_FAKE_CALIB_LOG");
  if (log == nullptr) return;
  std::ofstream out(log, std::ios::binary | std::ios::trunc);
  out << "image " << image->width << ' ' << image->height << ' ' << image->stride << '\n';
  out << "flag " << flag << '\n';
  out << "yaml " << yaml << '\n';
  out << "output " << output << '\n';
  out << "yamltext\n" << ReadAll(yaml) << "\nendyaml\n";
  out << "input\n" << ReadAll(input) << "\nendinput\n";
}

// The input parameters with corrected eye positions and angles behind them
// (later assignments win).
void WriteCorrected(const char* input, const char* output, double roll) {
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out << ReadAll(input);
  out << "left_eye_x0 = 12.25 ;\r\nleft_eye_y0 = -3.5 ;\r\nright_eye_x0 = 7 ;\r\nright_eye_y0 = 8.125 ;\r\n"
      << "left_eye_lambda = 150 ;\r\nleft_eye_psi = -250 ;\r\nright_eye_lambda = 350 ;\r\nright_eye_psi = 45 ;\r\n"
      << "left_eye_roll = " << roll << " ;\r\n";
}

}  // namespace

extern "C" __attribute__((visibility("default"))) std::int32_t calib(const Image* image, const char* input,
                                                                     const char* yaml, const char* output,
                                                                     std::int32_t flag, double* results) {
  for (int i = 0; i < 10; ++i) results[i] = 0.0;
  for (int i = 10; i < 14; ++i) results[i] = -1.0;
  Log(image, input, yaml, output, flag);
  const int behaviour = image->pixels[0];
  for (int i = 10; i < 14; ++i) results[i] = behaviour * 10 + (i - 10);
  switch (behaviour) {
    case 0:  // success
      WriteCorrected(input, output, 0);
      return 0;
    case 1:  // a solution that failed the quality check
      WriteCorrected(input, output, 0);
      return -997;
    case 2:
      std::printf("read error lens ini path\n");
      return -996;
    case 3:
      return -999;
    case 4:
      return -1;
    case 5:  // success claimed, output removed
      std::remove(output);
      return 0;
    case 6:  // an implausible answer
      WriteCorrected(input, output, 6000);
      return 0;
    case 7:  // slow
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      WriteCorrected(input, output, 0);
      return 0;
    case 8: {  // an output without the section
      std::ofstream out(output, std::ios::binary | std::ios::trunc);
      out << "[OTHER]\r\nleft_eye_x0 = 1 ;\r\n";
      return 0;
    }
    default:
      return -999;
  }
}
