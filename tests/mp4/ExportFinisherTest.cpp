// Files the ffmpeg program encoded, finished into exports with every box in place, the
// signature checked by us and by openssl, and the MP4 files of an image found and checked.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <tuple>

#include "CliRunner.h"
#include "PseudoDrives.h"
#include "ScopedEnv.h"
#include "TestEnv.h"
#include "integrity/ExportSigning.h"
#include "integrity/Sha256.h"
#include "mp4/BoxReader.h"
#include "mp4/ExportFinisher.h"
#include "mp4/ExportVerifier.h"
#include "mp4/ImageVideos.h"
#include "mp4/ReceivingStamp.h"
#include "share/Has.h"

using namespace mp4;
namespace fs = std::filesystem;

namespace {

const Uuid kCamera3 = NameUuid("recorder 12/camera 3");
const Uuid kMicrophone3 = NameUuid("recorder 12/microphone 3");
constexpr std::uint64_t kStart = 134121672012500000;  // 2026-01-06 10:00:01.250 UTC

FinishRequest Request(const integrity::ExportKey* signer) {
    FinishRequest request;
    request.segment.segment = RandomUuid();
    request.segment.predecessor = request.segment.successor = request.segment.segment;
    request.segment.startFileTime = kStart;
    request.segment.duration = 20000000;
    request.unit.unitName = "Quillon Backup depot-2";
    request.unit.url = "file:///E:/2026_01_06=10,00~10,12/Video/";
    request.unit.mac = "02:00:00:00:00:07";
    request.unit.exportTime = Mp4TimeFromUnix(1767700000);
    request.unit.operatorName = "Jo";
    request.unit.video.push_back(
        {kCamera3, {"recorder 12", "camera 3", "2026_01_06=10,00~10,12", "gate"}});
    request.unit.audio.push_back(
        {kMicrophone3, {"recorder 12", "camera 3 sound", "2026_01_06=10,00~10,12"}});
    request.cameras = {{1, kCamera3}, {2, kMicrophone3}};
    request.signer = signer;
    return request;
}

std::vector<Box> Tree(const std::string& path) {
    std::vector<Box> top;
    EXPECT_EQ(ReadBoxTree(path, top), "") << path;
    return top;
}

std::string TopTypes(const std::string& path) {
    std::string types;
    for (const Box& box : Tree(path))
        types += box.type + " ";
    return types;
}

// The 'sinf' of the index-th signature (from 0).
Box Sinf(const std::string& path, std::size_t index = 0) {
    return Tree(path).back().Child("ipro")->children.at(index);
}

Box Sibo(const std::string& path, std::size_t index = 0) {
    return *Sinf(path, index).Child("schi")->Child("sibo");
}

bool HasBox(const std::vector<Box>& boxes, const char* type) {
    for (const Box& box : boxes)
        if (box.type == type || HasBox(box.children, type))
            return true;
    return false;
}

}  // namespace

class ExportFinisherTest : public TempPrefixTest {
  protected:
    // Two seconds of 64x48 pictures at 5 per second in H.264, with AAC sound and a timed-text
    // track, 'moov' after the media as the export's encoder writes it (or before it with
    // faststart); the path.
    std::string Encode(const std::string& name, bool faststart = false) {
        const std::string path = prefix() + "/" + name;
        WriteText(prefix() + "/cues.srt",
                  "1\n00:00:00,000 --> 00:00:01,000\n2026-01-06 10:00:00\n\n"
                  "2\n00:00:01,000 --> 00:00:02,000\n2026-01-06 10:00:01\n\n");
        const int status = Shell(
            "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x48:rate=5 -f lavfi -i "
            "sine=frequency=440:sample_rate=8000 -i '" +
            prefix() +
            "/cues.srt' -map 0:v -map 1:a -map 2:s -t 2 -c:v libx264 -pix_fmt yuv420p -c:a aac "
            "-c:s mov_text -metadata creation_time=2026-01-06T10:00:00Z " +
            (faststart ? "-movflags +faststart " : "") + "'" + path + "'");
        EXPECT_EQ(status, 0) << "ffmpeg could not make " << path;
        return path;
    }

    // An export key made once per test in the test's prefix.
    const integrity::ExportKey& Key() {
        if (key_.privatePem.empty()) {
            const std::string folder = prefix() + "/keys";
            EXPECT_TRUE(integrity::CreateExportKey(folder, "Unit 7 of the test"));
            if (auto loaded = integrity::LoadExportKey(folder); loaded)
                key_ = *loaded;
            EXPECT_FALSE(key_.privatePem.empty());
        }
        return key_;
    }

  private:
    integrity::ExportKey key_;
};

TEST_F(ExportFinisherTest, ASignedExportCarriesEveryBoxAndLeavesTheMediaWhereItWas) {
    const std::string encoded = Encode("encoded.mp4");
    const std::string finished = prefix() + "/cam03.mp4";
    // The encoder's AAC roll group, which the format's reference player refuses.
    ASSERT_TRUE(HasBox(Tree(encoded), "sgpd"));
    const FinishRequest request = Request(&Key());
    ASSERT_TRUE(FinishExport(encoded, finished, request));

    EXPECT_EQ(TopTypes(finished), "ftyp free mdat moov meta ");
    EXPECT_FALSE(HasBox(Tree(finished), "sgpd"));
    EXPECT_FALSE(HasBox(Tree(finished), "sbgp"));
    // The media is where the chunk offsets say: not one byte before 'moov' moved.
    const std::uint64_t moovAt = Tree(encoded).back().offset;
    EXPECT_EQ(ReadText(finished).substr(0, moovAt), ReadText(encoded).substr(0, moovAt));

    const ExportCheck check = CheckExportFile(finished, {Key().certificateDer, true});
    ASSERT_TRUE(check.ok()) << check.problem;
    EXPECT_TRUE(check.isSigned);
    EXPECT_EQ(check.certificateDer, Key().certificateDer);
    // Each field as requested: the boxes written from what was read are those of the request.
    std::string read, asked, readUnit, askedUnit;
    ASSERT_EQ(WriteSumi(check.segment, read) + WriteSumi(request.segment, asked), "");
    EXPECT_EQ(read, asked);
    ASSERT_EQ(WriteSuep(check.unit, readUnit) + WriteSuep(request.unit, askedUnit), "");
    EXPECT_EQ(readUnit, askedUnit);
    // A 'cami' in the video and sound tracks, none in the timed text; the start the reference
    // player takes last is every track's, the same as the segment's.
    ASSERT_EQ(check.cameras.size(), 2u);
    ASSERT_EQ(check.starts.size(), 3u);
    EXPECT_EQ(std::tuple(check.cameras[0].trackId, check.cameras[0].camera,
                         check.cameras[1].trackId, check.cameras[1].camera),
              std::tuple(1u, kCamera3, 2u, kMicrophone3));
    for (std::uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(std::pair(check.starts[i].trackId, check.starts[i].startFileTime),
                  std::pair(i + 1, kStart));
    // The boxes whose sizes the reference player rewrites have 32-bit headers.
    const Box sibo = Sibo(finished);
    EXPECT_EQ(sibo.headerSize, 8u);
    EXPECT_EQ(sibo.PayloadSize(), 384u);

    // Nothing left under a temporary name.
    for (const auto& entry : fs::directory_iterator(prefix()))
        EXPECT_LACKS(entry.path().string(), ".quillon-part");
}

// The segment keeps the start the recorder's clock showed; the start players take last is the
// true one, that start less the clock's offset, ahead or behind, read back as written. Without
// an offset both are the same.
TEST_F(ExportFinisherTest, TheSignedStartIsTheRecordedStartLessTheRecordersClockOffset) {
    const std::string encoded = Encode("encoded.mp4");
    const std::string finished = prefix() + "/cam03.mp4";
    constexpr std::int64_t kAhead = 900001234;  // 90.0001234 s, in 100 ns ticks
    for (const std::int64_t offset : {kAhead, -kAhead, std::int64_t{0}}) {
        FinishRequest request = Request(&Key());
        request.clockOffsetTicks = offset;
        ASSERT_TRUE(FinishExport(encoded, finished, request)) << offset;
        const ExportCheck check = CheckExportFile(finished, {Key().certificateDer, true});
        ASSERT_TRUE(check.ok()) << check.problem;
        EXPECT_EQ(check.segment.startFileTime, kStart) << offset;
        ASSERT_EQ(check.starts.size(), 3u);
        for (const TrackStart& start : check.starts)
            EXPECT_EQ(static_cast<std::int64_t>(kStart - start.startFileTime), offset)
                << "track " << start.trackId;
    }
    // An offset that would take the start before the count begins is refused, nothing written.
    fs::remove(finished);
    FinishRequest request = Request(&Key());
    request.clockOffsetTicks = static_cast<std::int64_t>(kStart) + 1;
    const platform::Outcome refused = FinishExport(encoded, finished, request);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, platform::Error::Kind::kRefused);
    EXPECT_FALSE(fs::exists(finished));
    // An unsigned file has nowhere to put the corrected start: its segment is as recorded.
    request = Request(nullptr);
    request.clockOffsetTicks = kAhead;
    ASSERT_TRUE(FinishExport(encoded, finished, request));
    const ExportCheck plain = CheckExportFile(finished);
    ASSERT_TRUE(plain.ok()) << plain.problem;
    EXPECT_EQ(plain.segment.startFileTime, kStart);
    EXPECT_TRUE(plain.starts.empty());
}

TEST_F(ExportFinisherTest, TheSignatureHoldsForTheFileAsWrittenAndNoDamageGoesUnseen) {
    const std::string finished = prefix() + "/cam03.mp4";
    ASSERT_TRUE(FinishExport(Encode("encoded.mp4"), finished, Request(&Key())));
    const std::string bytes = ReadText(finished);
    const Box sibo = Sibo(finished);

    // By hand, with dd and openssl. The last signature covers the whole file, its own bytes
    // zeroed; the first the file up to the end of its 'sinf', the sizes of 'meta' and 'ipro'
    // ending there.
    WriteText(prefix() + "/cert.der", Key().certificateDer);
    const std::string in = "cd '" + prefix() + "' && ";
    ASSERT_EQ(Shell(in + "openssl x509 -inform DER -in cert.der -pubkey -noout > pub.pem"), 0);
    const Box fileMeta = Tree(finished).back(), ipro = *fileMeta.Child("ipro");
    const auto size32 = [](std::uint64_t size) {
        char text[40];
        std::snprintf(text, sizeof text, "\\%03o\\%03o\\%03o\\%03o",
                      static_cast<unsigned>(size >> 24 & 255),
                      static_cast<unsigned>(size >> 16 & 255),
                      static_cast<unsigned>(size >> 8 & 255), static_cast<unsigned>(size & 255));
        return std::string(text);
    };
    std::string coveredHex[2];
    for (std::size_t index : {1u, 0u}) {
        const std::uint64_t end = Sinf(finished, index).End();
        const std::string at = std::to_string(Sibo(finished, index).PayloadOffset());
        std::string covered = "head -c " + std::to_string(end) + " cam03.mp4 > covered.bin";
        for (const Box* box : {&fileMeta, &ipro})
            covered += " && printf '" + size32(end - box->offset) +
                       "' | dd of=covered.bin bs=1 seek=" + std::to_string(box->offset) +
                       " conv=notrunc";
        ASSERT_EQ(Shell(in + covered), 0) << index;
        ASSERT_EQ(Shell(in + "dd if=cam03.mp4 of=sig.bin bs=1 skip=" + at + " count=384"), 0);
        ASSERT_EQ(Shell(in + "dd if=/dev/zero of=covered.bin bs=1 seek=" + at +
                        " count=384 conv=notrunc"),
                  0);
        coveredHex[index] = integrity::Sha256Hex(ReadText(prefix() + "/covered.bin").data(),
                                                 ReadText(prefix() + "/covered.bin").size());
        const std::string dgst = in +
                                 "openssl dgst -sha256 -verify pub.pem -sigopt "
                                 "rsa_padding_mode:pss -signature sig.bin covered.bin";
        EXPECT_EQ(Shell(dgst), 0) << index;
        EXPECT_NE(
            Shell(in + "printf '\\001' | dd of=covered.bin bs=1 seek=100 conv=notrunc && " + dgst),
            0);
    }
    // What the check says each signs is what was signed by hand.
    const ExportCheck both = CheckExportFile(finished);
    ASSERT_EQ(both.signatures.size(), 2u);
    EXPECT_FALSE(both.Stamped());
    EXPECT_EQ(both.signatures[0].signedHex, coveredHex[0]);
    EXPECT_EQ(both.signatures[1].signedHex, coveredHex[1]);

    // One flipped byte anywhere fails the check: the media, the movie header, each box of ours,
    // the certificate.
    const std::vector<Box> top = Tree(finished);
    const Box &mdat = top[2], &moov = top[3], &meta = top[4];
    const std::vector<std::pair<const char*, std::uint64_t>> places = {
        {"mdat", mdat.PayloadOffset() + mdat.PayloadSize() / 2},
        {"mvhd", moov.Child("mvhd")->PayloadOffset() + 5},
        {"cami", moov.children[1].Child("meta")->Child("cami")->PayloadOffset() + 3},
        {"sumi", meta.Child("sumi")->PayloadOffset() + 50},
        {"suep", meta.Child("suep")->PayloadOffset() + 2},
        {"cstb", meta.Child("ipro")->Child("sinf")->Child("schi")->Child("cstb")->End() - 1},
        {"sibo", sibo.PayloadOffset() + 200},
        {"cert, last byte of the file", bytes.size() - 1}};
    for (const auto& [what, offset] : places) {
        std::string flipped = bytes;
        flipped[offset] ^= 0x10;
        WriteText(finished, flipped);
        const ExportCheck check = CheckExportFile(finished);
        EXPECT_FALSE(check.ok()) << what;
        EXPECT_HAS(check.problem, "signature") << what;
    }
    // A cut anywhere, or damage in the movie's boxes: refused or, when the structure survives,
    // caught by the signature; never a crash.
    std::mt19937 random(2501);
    for (int round = 0; round < 300; ++round) {
        std::string damaged = bytes.substr(0, 1 + random() % (bytes.size() - 1));
        if (round % 2) {
            damaged = bytes;
            damaged[moov.offset + random() % moov.size] ^= static_cast<char>(1 + random() % 255);
        }
        WriteText(finished, damaged);
        const ExportCheck check = CheckExportFile(finished);
        EXPECT_FALSE(check.ok()) << "round " << round;
        EXPECT_NE(check.problem, "") << "round " << round;
    }
    WriteText(finished, bytes);
    EXPECT_TRUE(CheckExportFile(finished).ok());

    // Another unit's certificate is not the trusted one, even with a good signature.
    ASSERT_TRUE(integrity::CreateExportKey(prefix() + "/other", "Another unit"));
    const auto other = integrity::LoadExportKey(prefix() + "/other");
    ASSERT_TRUE(other);
    EXPECT_HAS(CheckExportFile(finished, {other->certificateDer, true}).problem, "not the trusted");
}

TEST_F(ExportFinisherTest, RefusesWhatItCannotFinishAndFinishesAnUnsignedExportInPlace) {
    const std::string finalPath = prefix() + "/out.mp4";
    const auto refusal = [&](const std::string& encoded, const FinishRequest& request) {
        const platform::Outcome finished = FinishExport(encoded, finalPath, request);
        return finished ? std::string("finished") : finished.error().Said();
    };
    // 'moov' in front of the media: our boxes would move the media away from its offsets.
    const std::string faststart = Encode("faststart.mp4", true);
    ASSERT_EQ(TopTypes(faststart).substr(5, 4), "moov");
    EXPECT_HAS(refusal(faststart, Request(nullptr)), "before the media");

    const std::string encoded = Encode("encoded.mp4");
    FinishRequest request = Request(nullptr);
    request.cameras.push_back({9, kCamera3});
    EXPECT_HAS(refusal(encoded, request), "no track 9");

    integrity::ExportKey notRsa{"-----BEGIN PRIVATE KEY-----\nxx\n-----END PRIVATE KEY-----\n",
                                Key().certificateDer};
    EXPECT_FALSE(FinishExport(encoded, finalPath, Request(&notRsa)));

    request = Request(nullptr);
    request.unit.operatorName = std::string("a\0b", 3);
    const platform::Outcome nul = FinishExport(encoded, finalPath, request);
    ASSERT_FALSE(nul);
    EXPECT_EQ(nul.error().kind, platform::Error::Kind::kRefused);
    EXPECT_HAS(nul.error().Said(), "NUL");

    const std::string bytes = ReadText(encoded);
    WriteText(prefix() + "/cut.mp4", bytes.substr(0, bytes.size() - 100));
    const platform::Outcome cut = FinishExport(prefix() + "/cut.mp4", finalPath, Request(nullptr));
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().kind, platform::Error::Kind::kDamaged);
    EXPECT_HAS(cut.error().Said(), "malformed");
    const platform::Outcome missing =
        FinishExport(prefix() + "/missing.mp4", finalPath, Request(nullptr));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, platform::Error::Kind::kNotFound);

    EXPECT_FALSE(fs::exists(finalPath));
    for (const auto& entry : fs::directory_iterator(prefix()))
        EXPECT_LACKS(entry.path().string(), ".quillon-part");

    // Unsigned, an encoder's file is finished in place, and passes unless a signature is required.
    const std::string& file = encoded;
    ASSERT_TRUE(FinishExport(file, file, Request(nullptr)));
    EXPECT_EQ(TopTypes(file), "ftyp free mdat moov meta ");
    EXPECT_FALSE(HasBox(Tree(file), "ipro"));
    const ExportCheck check = CheckExportFile(file);
    ASSERT_TRUE(check.ok()) << check.problem;
    EXPECT_FALSE(check.isSigned);
    EXPECT_EQ(check.segment.startFileTime, kStart);
    EXPECT_EQ(check.cameras.size(), 2u);
    EXPECT_HAS(CheckExportFile(file, {"", true}).problem, "not signed");
    // A finished file is no encoder's file: it is not finished twice.
    const platform::Outcome again = FinishExport(file, prefix() + "/again.mp4", Request(nullptr));
    ASSERT_FALSE(again);
    EXPECT_HAS(again.error().Said(), "'meta'");
    EXPECT_FALSE(fs::exists(prefix() + "/again.mp4"));
}

using ImageVideosTest = TempPrefixTest;

TEST_F(ImageVideosTest, EveryMp4FileOfAnImageIsCheckedAndItsCopiesGo) {
    const std::string root = prefix() + "/image";
    fs::create_directories(root + "/2010_05_23=10,00~10,02/20100523");
    WriteText(root + "/2010_05_23=10,00~10,02/20100523/cam01.mp4", "no boxes at all");
    WriteText(root + "/B.MP4", "neither");
    WriteText(root + "/2010_05_23=10,00~10,02/20100523/201005231000N.dat", "a minute");
    WriteText(root + "/notes.mp4.txt", "not a video");

    const std::vector<mp4::VideoCheck> found = mp4::CheckFolderVideos(root, "");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].name, "2010_05_23=10,00~10,02/20100523/cam01.mp4");
    EXPECT_EQ(found[1].name, "B.MP4");
    for (const mp4::VideoCheck& v : found)
        EXPECT_FALSE(v.check.ok()) << v.name;

    const std::string scratch = prefix() + "/tmp";
    fs::create_directories(scratch);
    const ScopedEnv tmp("TMPDIR", scratch);
    const auto image = integrity::OpenFolderImage(root);
    std::vector<mp4::VideoCheck> read;
    std::string problem;
    ASSERT_TRUE(mp4::CheckImageVideos(*image, "", read, problem)) << problem;
    ASSERT_EQ(read.size(), 2u);
    for (const mp4::VideoCheck& v : read) {
        EXPECT_FALSE(v.check.ok()) << v.name;
        // Refused for what it holds, not for a copy that did not arrive.
        EXPECT_EQ(v.check.problem, found[v.name == found[0].name ? 0 : 1].check.problem);
    }
    EXPECT_TRUE(fs::is_empty(scratch));
}

// A receiving stamp replaces the exporter's second signature and leaves the first, its start and
// what it signs, as they were; a file that cannot take one is left as it is.
TEST_F(ExportFinisherTest, AReceivingStampLeavesTheExportersSignatureValid) {
    const std::string finished = prefix() + "/cam03.mp4";
    std::string signedPart;
    const FinishRequest request = Request(&Key());
    ASSERT_TRUE(FinishExport(Encode("encoded.mp4"), finished, request, &signedPart));
    const ExportCheck made = CheckExportFile(finished);
    ASSERT_TRUE(made.ok()) << made.problem;
    EXPECT_EQ(made.signatures[0].signedHex, signedPart);
    const auto receiver = [&](const char* name) {
        EXPECT_TRUE(integrity::CreateExportKey(prefix() + "/" + name, name));
        return *integrity::LoadExportKey(prefix() + "/" + name);
    };
    const integrity::ExportKey police = receiver("Receiving unit"), court = receiver("Court");

    const auto stamped = StampExportFile(finished, police);
    ASSERT_TRUE(stamped) << stamped.error().text;
    EXPECT_TRUE(*stamped);
    const ExportCheck check = CheckExportFile(finished, {Key().certificateDer, true});
    ASSERT_TRUE(check.ok()) << check.problem;
    EXPECT_TRUE(check.Stamped());
    EXPECT_EQ(check.signatures[1].certificateDer, police.certificateDer);
    EXPECT_EQ(check.signatures[0].signedHex, signedPart);
    EXPECT_EQ(check.starts.size(), made.starts.size());
    EXPECT_EQ(check.segment.startFileTime, made.segment.startFileTime);
    const std::string bytes = ReadText(finished);
    // The stamp is signed: a byte of it changed fails the check.
    std::string flipped = bytes;
    flipped[bytes.size() - 1] ^= 1;
    WriteText(prefix() + "/flipped.mp4", flipped);
    EXPECT_HAS(CheckExportFile(prefix() + "/flipped.mp4").problem, "signature 2 of 2 is bad");

    // Again by the same receiver: nothing to do. By another, or by the exporter: refused, and
    // the file is as it was.
    const auto again = StampExportFile(finished, police);
    ASSERT_TRUE(again);
    EXPECT_FALSE(*again);
    for (const integrity::ExportKey* key : {&court, &Key()}) {
        const auto refused = StampExportFile(finished, *key);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().kind, platform::Error::Kind::kRefused);
    }
    EXPECT_EQ(ReadText(finished), bytes);

    // A damaged file, or one without a place for a stamp, is not touched.
    flipped = bytes;
    flipped[Tree(finished)[2].offset + 40] ^= 1;
    WriteText(finished, flipped);
    const auto damaged = StampExportFile(finished, court);
    ASSERT_FALSE(damaged);
    EXPECT_EQ(damaged.error().kind, platform::Error::Kind::kDamaged);
    EXPECT_EQ(ReadText(finished), flipped);
    ASSERT_TRUE(FinishExport(Encode("plain.mp4"), finished, Request(nullptr)));
    EXPECT_EQ(StampExportFile(finished, court).error().kind, platform::Error::Kind::kRefused);
    for (const auto& entry : fs::directory_iterator(prefix()))
        EXPECT_LACKS(entry.path().string(), ".quillon-part");
}
