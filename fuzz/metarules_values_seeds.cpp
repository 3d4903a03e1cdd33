// Writes the seed corpus of metarules_values_fuzz into the folder given: each
// input is (source type, target type, offset, count) and the bytes that fill
// the source value, the property item and the path. Type bytes: the element
// type in the low four bits, 0x10 for an array.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The four numbers are written in this order as the head of the input, and name becomes the file
// name.
struct Seed {
    const char* name;
    std::uint8_t from, to, offset, count;
    std::vector<std::uint8_t> bytes;
};

// Takes a std::string rather than a char pointer so that zero bytes inside the text survive.
std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Copies each value in the host's byte order, the same order in which the fuzz target reads it
// back: 300 as 16 bits becomes 2C 01 on a little-endian machine.
template <class T>
std::vector<std::uint8_t> Raw(std::initializer_list<T> values) {
    std::vector<std::uint8_t> out;
    for (T v : values) {
        std::uint8_t b[sizeof(T)];
        std::memcpy(b, &v, sizeof(T));
        out.insert(out.end(), b, b + sizeof(T));
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    // Several rows aim at a boundary: 300 does not fit 8 bits, -2 has no unsigned equal, and
    // -12345.75 fits 16 bits but has a fraction. The two-text row passes length 3 because a plain
    // literal would stop at its zero byte.
    const Seed seeds[] = {
        {"u16_300_to_u8", 3, 1, 0, 1, Raw<std::uint16_t>({300})},
        {"i16_to_u32_array", 8, 0x14, 0, 1, Raw<std::int16_t>({-2})},
        {"text_12_to_u32", 2, 4, 0, 2, Bytes("12")},
        {"texts_to_scalar", 0x12, 3, 0, 2, Bytes(std::string("7\0" "8", 3))},
        {"u32_array_to_text", 0x14, 2, 4, 3, Raw<std::uint32_t>({1, 20, 300})},
        {"rational_to_double", 5, 12, 0, 1, Raw<std::uint32_t>({10, 22})},
        {"srational_array", 0x1a, 0x19, 8, 2, Raw<std::uint32_t>({1, 0xFFFFFFFF, 3, 4})},
        {"double_to_i16", 12, 8, 0, 1, Raw<double>({-12345.75})},
        {"u64_to_text", 14, 2, 0, 1, Raw<std::uint32_t>({0xFFFFFFFF, 1})},
        {"float_array_to_u8", 0x1b, 0x11, 0, 4, Raw<float>({1.5f, 300.0f, -1.0f, 1e30f})},
        {"path_nested_keys", 7, 0x17, 0, 8, Bytes("/ImageProp/{ushort=0x3002}{ushort=0x1818}")},
        {"path_six_digits", 7, 0x17, 0, 8, Bytes("/$(MAKERNOTE)/{ushort=0x004026}[4]")},
        {"path_sof_key", 7, 0x17, 0, 8, Bytes("/sof/{uint=0x10178}")},
        {"path_movie_key", 2, 0x12, 0, 1, Bytes("/moov/meta/ilst['key:com.apple.quicktime.author']")},
        {"path_index", 4, 3, 0, 1, Bytes("[2]")},
    };
    for (const Seed& s : seeds) {
        const std::string path = std::string(argv[1]) + "/" + s.name;
        // The folder must already exist, since fopen does not create it. Mode "wb" empties an
        // existing file, so a second run replaces the seeds.
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) {
            std::perror(path.c_str());
            return 1;
        }
        const std::uint8_t head[4] = {s.from, s.to, s.offset, s.count};
        // The payload is written only if the head went out whole.
        const bool ok = std::fwrite(head, 1, 4, f) == 4 && std::fwrite(s.bytes.data(), 1, s.bytes.size(), f) == s.bytes.size();
        // fclose stands first so the file is closed even after a failed write, and because
        // buffered data may fail only when it is flushed here.
        if (std::fclose(f) != 0 || !ok) {
            std::fprintf(stderr, "%s: write failed\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
