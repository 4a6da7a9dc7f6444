#include "RecordingSink.h"
#include "TempDir.h"

#include "search/ArchiveInputs.h"
#include "search/SearchEngine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace gs::search;

namespace {

void shell(const std::string& command) {
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

std::string searchAll(const std::vector<std::string>& files, const ArchiveInputs& inputs, unsigned threads,
                      const std::string& text = "Bern") {
    SearchOptions options;
    options.text = text;
    options.lineNumber = true;
    options.entireLine = true;
    EngineConfig config;
    config.threads = threads;
    config.inputs = &inputs;
    SearchEngine engine(options, config);
    RecordingSink sink;
    engine.run(files, sink);
    return sink.transcript;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

// A stream that expands far beyond its size is searched up to the limit, named once, and the next
// file is still searched; a stream past the size limit likewise.
TEST(ArchiveInputs, StreamsAreCutAtTheExpansionLimits) {
    TempDir dir;
    // About 8 MB of one repeated line: zstd makes a few hundred bytes of it.
    shell("cd " + dir.path("") + " && { echo 1,Bern; yes 2,aaaaaaaaaaaaaaa | head -n 444444; echo 3,Bern; } "
          "| zstd -q -o bomb.csv.zst && printf 'x\\nBern\\n' | gzip > next.csv.gz");
    const std::vector<std::string> files{dir.path("bomb.csv.zst"), dir.path("next.csv.gz")};
    for (const unsigned threads : {1u, 2u}) {
        ArchiveInputs byRatio({.ratio = 100, .floorBytes = 1 << 20, .mostBytes = std::uint64_t{1} << 40});
        const std::vector<std::string> listed = byRatio.expand({{files[0]}, {files[1]}}, {});
        EXPECT_EQ(listed, files);
        EXPECT_EQ(searchAll(listed, byRatio, threads), "bomb.csv.zst:1:1,Bern\nnext.csv.gz:2:Bern\n");
        const auto notices = byRatio.notices();
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(describeNotice(notices[0]), files[0] + ": expands beyond the limit, searched only up to it");

        ArchiveInputs bySize({.ratio = 1u << 30, .floorBytes = 0, .mostBytes = 1 << 20});
        EXPECT_EQ(searchAll(files, bySize, threads), "bomb.csv.zst:1:1,Bern\nnext.csv.gz:2:Bern\n");
        EXPECT_EQ(bySize.notices().size(), 1u);

        // Within the limits the whole stream is searched.
        ArchiveInputs roomy;
        EXPECT_EQ(searchAll(files, roomy, threads),
                  "bomb.csv.zst:1:1,Bern\nbomb.csv.zst:444446:3,Bern\nnext.csv.gz:2:Bern\n");
        EXPECT_TRUE(roomy.notices().empty());
    }
}

// Members are cut as streams are, and the next member is searched.
TEST(ArchiveInputs, MembersAreCutAtTheExpansionLimits) {
    TempDir dir;
    shell("cd " + dir.path("") + " && { echo 1,Bern; yes 2,aaaaaaaaaaaaaaa | head -n 444444; echo 3,Bern; } > a.csv "
          "&& printf 'Bern\\n' > b.csv && bsdtar --zstd -cf t.tar.zst a.csv b.csv && rm a.csv b.csv");
    ArchiveInputs inputs({.ratio = 100, .floorBytes = 1 << 20, .mostBytes = std::uint64_t{1} << 40});
    const std::string archive = dir.path("t.tar.zst");
    const auto files = inputs.expand({{archive}}, {});
    ASSERT_EQ(files, (std::vector<std::string>{archive + "!/a.csv", archive + "!/b.csv"}));
    EXPECT_EQ(searchAll(files, inputs, 2), "a.csv:1:1,Bern\nb.csv:1:Bern\n");
    ASSERT_EQ(inputs.notices().size(), 1u);
    EXPECT_EQ(inputs.notices()[0].path, archive + "!/a.csv");
}

// gzip files written one after another read as one; a name twice in a tar is its last copy, which
// is also the one opening the row extracts.
TEST(ArchiveInputs, ConcatenatedStreamsAndRepeatedMembers) {
    TempDir dir;
    shell("cd " + dir.path("") +
          " && printf 'Bern 1\\n' | gzip > ab.csv.gz && printf 'Bern 2\\n' | gzip >> ab.csv.gz"
          " && printf 'Bern old\\n' > m.csv && bsdtar -cf t.tar m.csv && printf 'x\\n' > n.csv"
          " && printf 'Bern new\\n' > m.csv && bsdtar -rf t.tar n.csv m.csv");
    ArchiveInputs inputs;
    const std::string archive = dir.path("t.tar");
    const auto files = inputs.expand({{dir.path("ab.csv.gz")}, {archive}}, {});
    ASSERT_EQ(files, (std::vector<std::string>{dir.path("ab.csv.gz"), archive + "!/m.csv", archive + "!/n.csv"}));
    EXPECT_EQ(searchAll(files, inputs, 1), "ab.csv.gz:1:Bern 1\nab.csv.gz:2:Bern 2\nm.csv:1:Bern new\n");

    ASSERT_FALSE(extractMember(archive + "!/m.csv", dir.path("copy.csv")));
    EXPECT_EQ(slurp(dir.path("copy.csv")), "Bern new\n");
    EXPECT_EQ(std::filesystem::status(dir.path("copy.csv")).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_TRUE(extractMember(archive + "!/none.csv", dir.path("none.csv")));
    EXPECT_TRUE(extractMember(dir.path("ab.csv.gz") + "!/x", dir.path("none.csv")));
}

// Members wanted by name only when a folder scan found the archive.
TEST(ArchiveInputs, MemberFilterAppliesToArchivesFromFolders) {
    TempDir dir;
    shell("cd " + dir.path("") + " && printf 'Bern\\n' > a.csv && printf 'Bern\\n' > b.txt && bsdtar -cf t.tar a.csv b.txt");
    const std::string archive = dir.path("t.tar");
    auto csvOnly = [](std::string_view name) { return name.ends_with(".csv"); };
    ArchiveInputs named;
    EXPECT_EQ(named.expand({{archive, false}}, csvOnly),
              (std::vector<std::string>{archive + "!/a.csv", archive + "!/b.txt"}));
    ArchiveInputs scanned;
    EXPECT_EQ(scanned.expand({{archive, true}}, csvOnly), (std::vector<std::string>{archive + "!/a.csv"}));
}

// A zip's stored and deflated members are read by any thread on their own; the other methods go
// through libarchive. Every way gives the rows of the files zipped, with one thread or two. The big
// member takes several blocks of compressed input, the long one inflates to far more than it takes
// (all its input is used up while output is still to come), the empty one has none.
TEST(ArchiveInputs, ZipMembersOfEveryMethodGiveTheRowsOfTheOriginals) {
    TempDir dir;
    shell("cd " + dir.path("") +
          " && seq 1 400000 | awk '{ print $1 (NR % 997 == 0 ? \",Bern\" : \",x\") }' > big.csv"
          " && printf '1,Bern\\n2,x\\n3,Bern' > small.csv && : > empty.csv"
          " && { printf '1,'; head -c 5000000 /dev/zero | tr '\\0' x; printf 'Bern\\n2,Bern\\n'; } > long.csv"
          " && zip -q deflate.zip big.csv small.csv empty.csv long.csv"
          " && zip -q -0 stored.zip big.csv small.csv empty.csv long.csv"
          " && zip -q -Z bzip2 bzip2.zip big.csv small.csv empty.csv long.csv"
          " && bsdtar --format zip -cf streamed.zip big.csv small.csv empty.csv long.csv"
          " && python3 -c 'import zipfile as z; f = z.ZipFile(\"mixed.zip\", \"w\");"
          " f.write(\"big.csv\", compress_type=z.ZIP_LZMA); f.write(\"small.csv\", compress_type=z.ZIP_STORED);"
          " f.write(\"empty.csv\", compress_type=z.ZIP_DEFLATED); f.write(\"long.csv\", compress_type=z.ZIP_DEFLATED);"
          " f.close()'");
    const std::vector<std::string> plain{dir.path("big.csv"), dir.path("small.csv"), dir.path("empty.csv"),
                                         dir.path("long.csv")};
    ArchiveInputs none;
    const std::string expected = searchAll(plain, none, 1);
    ASSERT_EQ(std::count(expected.begin(), expected.end(), '\n'), 401 + 2 + 2);

    struct Case {
        const char* zip;
        std::vector<bool> direct; // big, small, empty, long: read without libarchive
    };
    const Case cases[] = {
        {"deflate.zip", {true, true, true, true}},
        {"stored.zip", {true, true, true, true}},
        {"streamed.zip", {true, true, true, true}},
        // zip stores what bzip2 would not make smaller
        {"bzip2.zip", {false, true, true, false}},
        {"mixed.zip", {false, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zip);
        ArchiveInputs inputs;
        const std::string archive = dir.path(c.zip);
        const auto files = inputs.expand({{archive}}, {});
        ASSERT_EQ(files, (std::vector<std::string>{archive + "!/big.csv", archive + "!/small.csv", archive + "!/empty.csv",
                                                   archive + "!/long.csv"}));
        for (std::size_t i = 0; i < files.size(); ++i) {
            EXPECT_EQ(inputs.memberOf(files[i])->zip.has_value(), c.direct[i]) << files[i];
            // Read in small pieces, as a reader with a short buffer asks.
            std::unique_ptr<ByteSource> source;
            ASSERT_FALSE(openInput(&inputs, files[i], source));
            ASSERT_TRUE(source);
            std::string bytes;
            char piece[4096];
            for (std::size_t got = 1; got > 0;) {
                ASSERT_FALSE(source->read(piece, sizeof piece, got)) << files[i] << " after " << bytes.size();
                bytes.append(piece, got);
            }
            EXPECT_TRUE(bytes == slurp(plain[i])) << files[i];
        }
        EXPECT_EQ(searchAll(files, inputs, 1), expected);
        EXPECT_EQ(searchAll(files, inputs, 2), expected);
        EXPECT_TRUE(inputs.notices().empty());
    }
}

// A zip member whose data no longer matches its CRC is named as failed, with one thread or two,
// and the archive's other members are searched: a stored member changed in place, and a deflated
// one whose recorded CRC was changed.
TEST(ArchiveInputs, ZipMemberWithABadCrcIsNamed) {
    TempDir dir;
    shell("cd " + dir.path("") +
          " && printf '1,Bern\\n2,Bern\\n' > stored.csv && printf '3,Bern\\n' > ok.csv"
          " && seq 1 2000 | sed 's/$/,Bern/' > deflated.csv"
          " && zip -q -0 bad.zip stored.csv ok.csv && zip -q bad.zip deflated.csv"
          " && python3 -c 'import struct; d = bytearray(open(\"bad.zip\", \"rb\").read());"
          " d[d.find(b\"2,Bern\")] = 0x39;"
          " name = d.rfind(b\"deflated.csv\", 0, d.find(b\"PK\\x01\\x02\"));"
          " local = d.rfind(b\"PK\\x03\\x04\", 0, name); d[local + 14] ^= 1;"
          " central = d.rfind(b\"PK\\x01\\x02\", 0, d.rfind(b\"deflated.csv\")); d[central + 16] ^= 1;"
          " open(\"bad.zip\", \"wb\").write(d)'");
    const std::string archive = dir.path("bad.zip");
    for (const unsigned threads : {1u, 2u}) {
        SCOPED_TRACE(threads);
        ArchiveInputs inputs;
        const auto files = inputs.expand({{archive}}, {});
        ASSERT_EQ(files.size(), 3u);
        ASSERT_TRUE(inputs.memberOf(files[0])->zip && inputs.memberOf(files[2])->zip);
        EXPECT_EQ(searchAll(files, inputs, threads), "failed stored.csv 0\nok.csv:1:3,Bern\nfailed deflated.csv 0\n");
    }
}
