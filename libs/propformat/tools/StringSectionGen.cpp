// Build tool: turns a text table ("<id><tab><text>" lines, UTF-8, '#'
// comments) into a C++ source that places the module's string blocks in the
// section ".hlx_strings" (layout in StringSection.h).
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "platform/text/Text.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: StringSectionGen <table.txt> <out.cpp>\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 1;
    }
    std::map<std::uint32_t, std::u16string> texts;
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (line.empty() || line[0] == '#')
            continue;
        const auto tab = line.find('\t');
        unsigned long id = 0x10000;
        try {
            id = std::stoul(line.substr(0, tab));
        } catch (...) {
        }
        if (tab == std::string::npos || id > 0xFFFF || texts.count(id)) {
            std::cerr << argv[1] << ":" << lineNo << ": bad or repeated line\n";
            return 1;
        }
        texts[id] = hlx::text::Utf8ToUtf16(line.substr(tab + 1));
    }
    std::vector<std::uint8_t> bytes;
    auto put16 = [&](std::uint32_t v) { bytes.push_back(v & 0xFF); bytes.push_back((v >> 8) & 0xFF); };
    auto put32 = [&](std::uint32_t v) { put16(v & 0xFFFF); put16(v >> 16); };
    std::map<std::uint32_t, bool> blocks;
    for (const auto& [id, text] : texts)
        blocks[id / 16 + 1] = true;
    for (const auto& [block, unused] : blocks) {
        std::vector<std::uint8_t> body;
        for (std::uint32_t slot = 0; slot < 16; ++slot) {
            const auto found = texts.find((block - 1) * 16 + slot);
            const std::u16string text = found == texts.end() ? std::u16string() : found->second;
            body.push_back(text.size() & 0xFF);
            body.push_back((text.size() >> 8) & 0xFF);
            for (char16_t u : text) {
                body.push_back(u & 0xFF);
                body.push_back(u >> 8);
            }
        }
        put32(block);
        put32(static_cast<std::uint32_t>(body.size()));
        bytes.insert(bytes.end(), body.begin(), body.end());
    }
    std::ofstream out(argv[2]);
    out << "// Generated from " << argv[1] << "; do not edit.\n"
        << "__attribute__((section(\".hlx_strings\"), used, aligned(4)))\n"
        << "extern const unsigned char kModuleStrings[] = {";
    for (std::size_t i = 0; i < bytes.size(); ++i)
        out << (i % 16 ? "" : "\n") << unsigned(bytes[i]) << ",";
    out << "\n};\n";
    return out ? 0 : 1;
}
