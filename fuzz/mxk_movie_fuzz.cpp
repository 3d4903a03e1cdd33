// Fuzz target: arbitrary bytes after a valid file-type box, read as a movie
// by the metadata core (the container parser and the maker's metadata box).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/ScratchFolder.h"
#include "outside/mxkcore/MxkObjects.h"

using namespace hlx::mxk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static MXKFactory* factory = [] {
        MXKFactory* f = nullptr;
        CreateCoreObject(&kMXKCoreClassId, &kMXKFactoryIid, reinterpret_cast<void**>(&f));
        return f;
    }();
    // In a folder of this process's own, removed when the run ends.
    static const std::string path = (hlx_fuzz::MakeScratchFolder("mxk_movie_fuzz") / "movie.mp4").string();
    if (!factory || size > (1u << 20))
        return 0;
    // "ftyp" with the maker's brands, then the input as the rest of the file.
    static const std::uint8_t kFtyp[] = {0, 0, 0, 20, 'f', 't', 'y', 'p', 'm', 'p', '4', '2',
                                         0, 0, 0, 0, 'Q', 'A', 'E', 'P'};
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(kFtyp, 1, sizeof kFtyp, f);
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    const std::u16string wide(path.begin(), path.end());
    Ref<MXKMetadataReader> reader;
    if (factory->OpenMetadataReader(wide.c_str(), nullptr, reader.out()) == kMXKOk) {
        Ref<MXKValue> v;
        factory->CreateValue(v.out());
        for (const char16_t* p : {u"$(IFD)/{ushort=0x010F}", u"$(MAKERNOTE)/{ushort=0x4033}", u"$(EXIF)/{ushort=0x927C}"})
            reader->GetValue(p, v.get());
        Ref<MXKValue> rec;
        factory->CreateRecordValue(rec.out());
        reader->GetRecord(kMXKRecordMainImage, rec.get());
        Ref<MXKStream> thumb;
        factory->CreateInstance(kMXKMemoryStreamClassId, reinterpret_cast<void**>(thumb.out()));
        std::uint32_t w = 0, h = 0;
        reader->GetThumbnail(thumb.get(), &w, &h);
        Ref<MXKValue> list;
        factory->CreateValue(list.out());
        reader->Enumerate(list.get(), 0);
    }
    return 0;
}
