// Files the ffmpeg program encoded, finished into exports: every box reads back, ordinary tools
// still read and decode them, the signature holds for the file as written (by our checker, by
// libcrypto on its own and by the openssl program) and for no other byte, and what cannot be
// finished or checked is refused with a reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "Mp4Fixture.h"
#include "integrity/Sha256.h"
#include "mp4/ExportFinisher.h"
#include "mp4/ExportVerifier.h"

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

std::vector<std::string> TopTypes(const std::string& path) {
    std::vector<Box> top;
    EXPECT_EQ(ReadBoxTree(path, top), "");
    std::vector<std::string> types;
    for (const Box& box : top)
        types.push_back(box.type);
    return types;
}

// The 'sibo' box of a finished file, found by our reader.
Box Sibo(const std::string& path) {
    std::vector<Box> top;
    EXPECT_EQ(ReadBoxTree(path, top), "");
    const Box* schi = top.back().Child("ipro")->Child("sinf")->Child("schi");
    return *schi->Child("sibo");
}

bool HasBox(const Box& box, const char* type) {
    if (box.type == type)
        return true;
    for (const Box& child : box.children)
        if (HasBox(child, type))
            return true;
    return false;
}

bool HasBox(const std::string& path, const char* type) {
    std::vector<Box> top;
    EXPECT_EQ(ReadBoxTree(path, top), "");
    for (const Box& box : top)
        if (HasBox(box, type))
            return true;
    return false;
}

}  // namespace

class ExportFinisherTest : public Mp4Fixture {};

TEST_F(ExportFinisherTest, ASignedExportCarriesEveryBoxAndStillPlays) {
    const std::string encoded = Encode("encoded.mp4");
    const std::string finished = prefix() + "/cam03.mp4";
    // The encoder's AAC roll group, which the format's reference player refuses.
    ASSERT_TRUE(HasBox(encoded, "sgpd"));
    const FinishRequest request = Request(&Key());
    ASSERT_EQ(FinishExport(encoded, finished, request), "");

    EXPECT_EQ(TopTypes(finished),
              (std::vector<std::string>{"ftyp", "free", "mdat", "moov", "meta"}));
    EXPECT_FALSE(HasBox(finished, "sgpd"));
    EXPECT_FALSE(HasBox(finished, "sbgp"));
    // The media is where the chunk offsets say: not one byte before 'moov' moved.
    std::vector<Box> top;
    ASSERT_EQ(ReadBoxTree(encoded, top), "");
    const std::uint64_t moovAt = top.back().offset;
    EXPECT_EQ(Read(finished).substr(0, moovAt), Read(encoded).substr(0, moovAt));

    const ExportCheck check = CheckExportFile(finished, {Key().certificateDer, true});
    ASSERT_TRUE(check.ok()) << check.problem;
    EXPECT_TRUE(check.isSigned);
    EXPECT_EQ(check.certificateDer, Key().certificateDer);
    EXPECT_EQ(check.segment.segment, request.segment.segment);
    EXPECT_EQ(check.segment.predecessor, request.segment.segment);
    EXPECT_EQ(check.segment.successor, request.segment.segment);
    EXPECT_EQ(check.segment.startFileTime, kStart);
    EXPECT_EQ(check.segment.duration, 20000000u);
    EXPECT_EQ(check.unit.unitName, request.unit.unitName);
    EXPECT_EQ(check.unit.url, request.unit.url);
    EXPECT_EQ(check.unit.mac, request.unit.mac);
    EXPECT_EQ(check.unit.exportTime, request.unit.exportTime);
    EXPECT_EQ(check.unit.operatorName, "Jo");
    ASSERT_EQ(check.unit.video.size(), 1u);
    EXPECT_EQ(check.unit.video[0].id, kCamera3);
    EXPECT_EQ(check.unit.video[0].texts, request.unit.video[0].texts);
    ASSERT_EQ(check.unit.audio.size(), 1u);
    EXPECT_EQ(check.unit.audio[0].id, kMicrophone3);
    EXPECT_EQ(check.unit.audio[0].texts, request.unit.audio[0].texts);
    // A 'cami' in the video and sound tracks, none in the timed text.
    ASSERT_EQ(check.cameras.size(), 2u);
    EXPECT_EQ(check.cameras[0].trackId, 1u);
    EXPECT_EQ(check.cameras[0].camera, kCamera3);
    EXPECT_EQ(check.cameras[1].trackId, 2u);
    EXPECT_EQ(check.cameras[1].camera, kMicrophone3);
    // The start the reference player takes last: every track's, the same as the segment's.
    ASSERT_EQ(check.starts.size(), 3u);
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(check.starts[i].trackId, i + 1);
        EXPECT_EQ(check.starts[i].startFileTime, kStart);
    }
    // The boxes whose sizes the reference player rewrites have 32-bit headers.
    const Box sibo = Sibo(finished);
    EXPECT_EQ(sibo.headerSize, 8u);
    EXPECT_EQ(sibo.PayloadSize(), 384u);

    // Ordinary tools see the same three streams, all ten pictures, and decode without a word.
    EXPECT_EQ(Output("ffprobe -v error -show_entries stream=codec_name,codec_type -of csv=p=0 '" +
                     finished + "' 2>&1"),
              "h264,video\naac,audio\nmov_text,subtitle\n");
    EXPECT_EQ(Output("ffprobe -v error -count_frames -select_streams v -show_entries "
                     "stream=nb_read_frames -of csv=p=0 '" +
                     finished + "' 2>&1"),
              "10\n");
    EXPECT_EQ(Output("ffmpeg -nostdin -v error -i '" + finished + "' -f null - 2>&1; echo $?"),
              "0\n");
    EXPECT_NE(Output("ffmpeg -nostdin -v error -i '" + finished + "' -map 0:s -f srt - 2>&1")
                  .find("2026-01-06 10:00:01"),
              std::string::npos);
    // Nothing left under a temporary name.
    for (const auto& entry : fs::directory_iterator(prefix()))
        EXPECT_EQ(entry.path().string().find(".quillon-part"), std::string::npos) << entry.path();
}

TEST_F(ExportFinisherTest, TheSignatureHoldsForTheFileAsWrittenAndForNoOtherByte) {
    const std::string finished = prefix() + "/cam03.mp4";
    ASSERT_EQ(FinishExport(Encode("encoded.mp4"), finished, Request(&Key())), "");
    const std::string bytes = Read(finished);
    const Box sibo = Sibo(finished);
    const std::string signature = bytes.substr(sibo.PayloadOffset(), sibo.PayloadSize());

    // libcrypto on its own: SHA-256 of the file with the signature's bytes zeroed.
    std::string zeroed = bytes;
    zeroed.replace(sibo.PayloadOffset(), sibo.PayloadSize(), std::string(sibo.PayloadSize(), '\0'));
    integrity::Sha256 hash;
    hash.Update(zeroed.data(), zeroed.size());
    EXPECT_TRUE(integrity::RsaPssSignatureGood(Key().certificateDer, hash.Final(), signature));

    // By hand, as the manual tells: the certificate's public key, the signature cut out and its
    // bytes zeroed with dd, and openssl's own check:
    //   openssl x509 -inform DER -in cert.der -pubkey -noout > pub.pem
    //   dd if=F of=sig.bin bs=1 skip=OFFSET count=384
    //   cp F zeroed.mp4 && dd if=/dev/zero of=zeroed.mp4 bs=1 seek=OFFSET count=384 conv=notrunc
    //   openssl dgst -sha256 -verify pub.pem -sigopt rsa_padding_mode:pss -signature sig.bin
    //     zeroed.mp4
    WriteText(prefix() + "/cert.der", Key().certificateDer);
    const std::string at = std::to_string(sibo.PayloadOffset());
    const std::string in = "cd '" + prefix() + "' && ";
    ASSERT_EQ(Shell(in + "openssl x509 -inform DER -in cert.der -pubkey -noout > pub.pem"), 0);
    ASSERT_EQ(Shell(in + "dd if=cam03.mp4 of=sig.bin bs=1 skip=" + at + " count=384"), 0);
    ASSERT_EQ(Shell(in + "cp cam03.mp4 zeroed.mp4 && dd if=/dev/zero of=zeroed.mp4 bs=1 seek=" +
                    at + " count=384 conv=notrunc"),
              0);
    const std::string dgst = in +
                             "openssl dgst -sha256 -verify pub.pem -sigopt rsa_padding_mode:pss "
                             "-signature sig.bin zeroed.mp4";
    EXPECT_EQ(Shell(dgst), 0);
    std::string flippedCopy = zeroed;
    flippedCopy[100] ^= 1;
    WriteText(prefix() + "/zeroed.mp4", flippedCopy);
    EXPECT_NE(Shell(dgst), 0);

    // One flipped byte anywhere fails the check: the media, the movie header, each box of ours,
    // the certificate.
    std::vector<Box> top;
    ASSERT_EQ(ReadBoxTree(finished, top), "");
    const Box& mdat = top[2];
    const Box& moov = top[3];
    const Box& meta = top[4];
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
        EXPECT_NE(check.problem.find("signature"), std::string::npos)
            << what << ": " << check.problem;
    }
    WriteText(finished, bytes);
    EXPECT_TRUE(CheckExportFile(finished).ok());

    // Another unit's certificate is not the trusted one, even with a good signature.
    integrity::ExportKey other;
    ASSERT_EQ(integrity::CreateExportKey(prefix() + "/other", "Another unit"), "");
    ASSERT_EQ(integrity::LoadExportKey(prefix() + "/other", other), "");
    EXPECT_NE(
        CheckExportFile(finished, {other.certificateDer, true}).problem.find("not the trusted"),
        std::string::npos);
}

TEST_F(ExportFinisherTest, AnUnsignedExportIsFinishedInPlaceAndPassesUnlessASignatureIsRequired) {
    const std::string file = Encode("cam03.mp4");
    ASSERT_EQ(FinishExport(file, file, Request(nullptr)), "");
    EXPECT_EQ(TopTypes(file), (std::vector<std::string>{"ftyp", "free", "mdat", "moov", "meta"}));
    EXPECT_FALSE(HasBox(file, "ipro"));
    const ExportCheck check = CheckExportFile(file);
    ASSERT_TRUE(check.ok()) << check.problem;
    EXPECT_FALSE(check.isSigned);
    EXPECT_EQ(check.segment.startFileTime, kStart);
    EXPECT_EQ(check.cameras.size(), 2u);
    EXPECT_NE(CheckExportFile(file, {"", true}).problem.find("not signed"), std::string::npos);
    EXPECT_EQ(Output("ffmpeg -nostdin -v error -i '" + file + "' -f null - 2>&1; echo $?"), "0\n");
    // A finished file is no encoder's file: it is not finished twice.
    EXPECT_NE(FinishExport(file, prefix() + "/again.mp4", Request(nullptr)).find("'meta'"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(prefix() + "/again.mp4"));
}

TEST_F(ExportFinisherTest, RefusesWhatItCannotFinishAndLeavesNoFile) {
    const std::string finalPath = prefix() + "/out.mp4";
    // 'moov' in front of the media: our boxes would move the media away from its offsets.
    const std::string faststart = Encode("faststart.mp4", true);
    ASSERT_EQ(TopTypes(faststart)[1], "moov");
    EXPECT_NE(FinishExport(faststart, finalPath, Request(nullptr)).find("before the media"),
              std::string::npos);

    const std::string encoded = Encode("encoded.mp4");
    FinishRequest request = Request(nullptr);
    request.cameras.push_back({9, kCamera3});
    EXPECT_NE(FinishExport(encoded, finalPath, request).find("no track 9"), std::string::npos);

    integrity::ExportKey notRsa{"-----BEGIN PRIVATE KEY-----\nxx\n-----END PRIVATE KEY-----\n",
                                Key().certificateDer};
    EXPECT_NE(FinishExport(encoded, finalPath, Request(&notRsa)), "");

    request = Request(nullptr);
    request.unit.operatorName = std::string("a\0b", 3);
    EXPECT_NE(FinishExport(encoded, finalPath, request).find("NUL"), std::string::npos);

    const std::string bytes = Read(encoded);
    WriteText(prefix() + "/cut.mp4", bytes.substr(0, bytes.size() - 100));
    EXPECT_NE(FinishExport(prefix() + "/cut.mp4", finalPath, Request(nullptr)).find("malformed"),
              std::string::npos);
    EXPECT_NE(FinishExport(prefix() + "/missing.mp4", finalPath, Request(nullptr)), "");

    EXPECT_FALSE(fs::exists(finalPath));
    for (const auto& entry : fs::directory_iterator(prefix()))
        EXPECT_EQ(entry.path().string().find(".quillon-part"), std::string::npos) << entry.path();
}

TEST_F(ExportFinisherTest, ACutOrDamagedExportIsRefusedWithAReasonNeverCrashes) {
    const std::string finished = prefix() + "/cam03.mp4";
    ASSERT_EQ(FinishExport(Encode("encoded.mp4"), finished, Request(&Key())), "");
    const std::string bytes = Read(finished);
    std::vector<Box> whole;
    ASSERT_EQ(ReadBoxTree(finished, whole), "");
    std::mt19937 random(2501);
    const std::string cut = prefix() + "/cut.mp4";
    for (int round = 0; round < 150; ++round) {
        const std::size_t length = 1 + random() % (bytes.size() - 1);
        WriteText(cut, bytes.substr(0, length));
        std::vector<Box> top;
        const std::string why = ReadBoxTree(cut, top);
        bool onBoundary = false;
        for (const Box& box : whole)
            onBoundary |= box.End() == length;
        // A cut between top-level boxes leaves a well-formed tree; any other is refused.
        EXPECT_EQ(why.empty(), onBoundary) << "cut at " << length << ": " << why;
        const ExportCheck check = CheckExportFile(cut);
        EXPECT_FALSE(check.ok()) << "cut at " << length;
        EXPECT_NE(check.problem, "");
    }
    // Damage in the movie's boxes: refused or, when the structure survives, caught by the
    // signature; never a crash.
    const Box& moov = whole[3];
    for (int round = 0; round < 150; ++round) {
        std::string damaged = bytes;
        damaged[moov.offset + random() % moov.size] = static_cast<char>(random());
        if (damaged == bytes)
            continue;
        WriteText(cut, damaged);
        EXPECT_FALSE(CheckExportFile(cut).ok()) << "round " << round;
    }
}
