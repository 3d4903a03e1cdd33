/*
 * Builds a one-track movie in memory and wraps the caller's optional payloads in the maker's uuid
 * box. The child boxes are joined first, the uuid box is put around them, and the movie plan
 * receives it before the plan becomes bytes. The two video samples are given by size alone, so the
 * result serves tests that read metadata, not pictures.
 */
#include "tests/support/jpeg/MakerMovie.h"

#include "tests/support/boxes/MovieFixture.h"

namespace hlx::testjpeg {

namespace {
constexpr std::uint8_t kMakerUuid[16] = {0x85, 0xc0, 0xb6, 0x87, 0x82, 0x0f, 0x11, 0xe0,
                                         0x81, 0x11, 0xf4, 0xce, 0x46, 0x2b, 0x6a, 0x48};
}  // namespace

std::vector<std::uint8_t> MakerBoxPayload(const MakerMovieOptions& o) {
    hlx::testsupport::BoxWriter w;
    if (o.thumbnailJpeg) {
        // The 160 and 120 are fixed and not read from the JPEG; only the length field follows the
        // payload.
        w.Begin("THMB").U32(0).U16(160).U16(120).U32(static_cast<std::uint32_t>(o.thumbnailJpeg->size())).U16(1).U16(0);
        w.Bytes(*o.thumbnailJpeg).End();
    }
    if (o.qzdaJpeg)
        w.Begin("QZTH").Box("QZDA", *o.qzdaJpeg).End();
    const char* names[4] = {"QMT1", "QMT2", "QMT3", "QMT4"};
    for (int i = 0; i < 4; ++i)
        if (o.qmt[i])
            w.Box(names[i], *o.qmt[i]);
    return w.Take();
}

std::vector<std::uint8_t> BuildMakerMovie(const MakerMovieOptions& o) {
    hlx::testsupport::MovieSpec plan;
    if (o.raw) {
        plan.majorBrand = "qrx ";
        plan.compatibleBrands = {"qrx "};
    }
    hlx::testsupport::TrackPlan video;
    video.width = o.width;
    video.height = o.height;
    video.sampleEntries = {hlx::testsupport::VisualSampleEntry(o.raw ? "QRAW" : "avc1", static_cast<std::uint16_t>(o.width),
                                                               static_cast<std::uint16_t>(o.height))};
    video.sizes = {100, 80};
    plan.tracks.push_back(video);
    hlx::testsupport::BoxWriter box;
    hlx::testsupport::WriteUuid(box, kMakerUuid, MakerBoxPayload(o));
    (o.boxInsideMovie ? plan.moovExtra : plan.topLevelAfterMoov) = box.Take();
    return hlx::testsupport::BuildMovie(plan);
}

}  // namespace hlx::testjpeg
