// label: zip
#include "zip/ZipCentralDirectory.h"

#include <gtest/gtest.h>

#include <optional>

using namespace wisp::zipsupport;

namespace {

void put(QByteArray& b, quint64 v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

quint64 get(const QByteArray& b, qsizetype at, int bytes)
{
    quint64 v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | quint8(b[at + i]);
    return v;
}

// A central directory record for "name.txt" with a timestamp extra field and,
// when given, a zip64 field holding exactly `zip64` (the classic fields that
// it stands for are set to all ones by the caller's flags).
QByteArray record(quint32 offsetField, bool bigSizes, const QByteArray& zip64)
{
    QByteArray extra;
    if (!zip64.isEmpty()) {
        put(extra, 0x0001, 2);
        put(extra, quint64(zip64.size()), 2);
        extra += zip64;
    }
    put(extra, 0x5455, 2);
    put(extra, 5, 2);
    extra += QByteArray("\x01\x10\x20\x30\x40", 5);
    QByteArray r;
    put(r, 0x02014b50, 4);
    put(r, 0x0314, 2);            // made by
    put(r, 20, 2);                // needed
    put(r, 0x0008, 2);            // flags
    put(r, 8, 2);                 // deflate
    put(r, 0x12345678, 4);        // time and date
    put(r, 0xCAFEBABE, 4);        // crc
    put(r, bigSizes ? 0xFFFFFFFF : 100, 4);
    put(r, bigSizes ? 0xFFFFFFFF : 200, 4);
    put(r, 8, 2);                 // name length
    put(r, quint64(extra.size()), 2);
    put(r, 3, 2);                 // comment length
    put(r, 0, 2);                 // disk
    put(r, 0, 2);                 // internal attributes
    put(r, 0100644u << 16, 4);
    put(r, offsetField, 4);
    r += "name.txt";
    r += extra;
    r += "abc";
    return r;
}

QByteArray z64(std::initializer_list<quint64> values)
{
    QByteArray b;
    for (quint64 v : values)
        put(b, v, 8);
    return b;
}

} // namespace

// Records moved to new offsets, below and past the 32-bit limit, with and
// without 64-bit sizes: the offset lands where readers look for it, the other
// fields and extra data stay, and the record reads back with its new offset.
TEST(ZipCentralDirectory, RecordsMoveToAnyOffset)
{
    constexpr quint64 k5G = 5ull << 30;
    struct Case {
        const char* label;
        QByteArray in;
        quint64 offset;
        quint32 offsetField;
        QByteArray zip64; // expected zip64 field contents (empty: none)
        quint16 needed;
    };
    const Case cases[] = {
        {"small to small", record(1000, false, {}), 123456, 123456, {}, 20},
        {"small to 5 GiB", record(1000, false, {}), k5G, 0xFFFFFFFF, z64({k5G}), 45},
        {"big sizes to 5 GiB", record(1000, true, z64({6ull << 30, 3ull << 30})), k5G, 0xFFFFFFFF,
         z64({6ull << 30, 3ull << 30, k5G}), 45},
        {"big sizes to small", record(0xFFFFFFFF, true, z64({6ull << 30, 3ull << 30, k5G})), 77, 77,
         z64({6ull << 30, 3ull << 30}), 45},
        {"5 GiB to small", record(0xFFFFFFFF, false, z64({k5G})), 77, 77, {}, 20},
    };
    for (const Case& c : cases) {
        const QByteArray out = withLocalHeaderOffset(c.in, c.offset);
        ASSERT_FALSE(out.isEmpty()) << c.label;
        EXPECT_EQ(get(out, 42, 4), c.offsetField) << c.label;
        EXPECT_EQ(get(out, 6, 2), c.needed) << c.label;
        EXPECT_EQ(out.mid(46, 8), QByteArray("name.txt")) << c.label;
        EXPECT_TRUE(out.endsWith("abc")) << c.label;
        EXPECT_EQ(out.left(42).mid(10, 20), c.in.left(42).mid(10, 20)) << c.label; // time, crc, sizes, lengths of name
        const qsizetype extraStart = 46 + 8;
        const QByteArray extra = out.mid(extraStart, qsizetype(get(out, 30, 2)));
        if (c.zip64.isEmpty()) {
            EXPECT_EQ(get(extra, 0, 2), 0x5455u) << c.label;
        } else {
            EXPECT_EQ(get(extra, 0, 2), 0x0001u) << c.label;
            EXPECT_EQ(extra.mid(4, qsizetype(get(extra, 2, 2))), c.zip64) << c.label;
        }
        EXPECT_TRUE(extra.contains(QByteArray("\x55\x54\x05\x00\x01\x10\x20\x30\x40", 9))) << c.label;

        std::vector<CentralRecord> records;
        QByteArray directory = out + out;
        put(directory, 0x06054b50, 4);
        ASSERT_TRUE(splitCentralDirectory(directory, records)) << c.label;
        ASSERT_EQ(records.size(), 2u) << c.label;
        EXPECT_EQ(records[1].localHeaderOffset, c.offset) << c.label;
        EXPECT_EQ(records[1].bytes, out) << c.label;
    }

    // Malformed input is refused rather than misread.
    std::vector<CentralRecord> records;
    EXPECT_FALSE(splitCentralDirectory(record(1, false, {}).left(60), records));
    EXPECT_FALSE(splitCentralDirectory(QByteArray("PK\x03\x04 local header"), records));
    EXPECT_TRUE(withLocalHeaderOffset(record(0xFFFFFFFF, false, {}), 5).isEmpty()); // marker, no zip64 field
}

// The end records: classic while everything fits, zip64 record and locator
// (pointing at it) first when the entries or offsets outgrow it.
TEST(ZipCentralDirectory, EndRecords)
{
    const QByteArray small = endOfCentralDirectory(3, 300, 5000);
    ASSERT_EQ(small.size(), 22);
    EXPECT_EQ(get(small, 0, 4), 0x06054b50u);
    EXPECT_EQ(get(small, 10, 2), 3u);
    EXPECT_EQ(get(small, 12, 4), 300u);
    EXPECT_EQ(get(small, 16, 4), 5000u);

    struct Case {
        quint64 count, size, offset;
    };
    for (const Case c : {Case{70000, 7000000, 900000000}, Case{10, 500, 6ull << 30}}) {
        const QByteArray end = endOfCentralDirectory(c.count, c.size, c.offset);
        ASSERT_EQ(end.size(), 56 + 20 + 22);
        EXPECT_EQ(get(end, 0, 4), 0x06064b50u);
        EXPECT_EQ(get(end, 4, 8), 44u);
        EXPECT_EQ(get(end, 32, 8), c.count);
        EXPECT_EQ(get(end, 40, 8), c.size);
        EXPECT_EQ(get(end, 48, 8), c.offset);
        EXPECT_EQ(get(end, 56, 4), 0x07064b50u);
        EXPECT_EQ(get(end, 64, 8), c.offset + c.size); // where the zip64 record starts
        EXPECT_EQ(get(end, 76, 4), 0x06054b50u);
        EXPECT_EQ(get(end, 76 + 10, 2), c.count >= 0xFFFF ? 0xFFFFu : c.count);
        EXPECT_EQ(get(end, 76 + 16, 4), c.offset >= 0xFFFFFFFF ? 0xFFFFFFFFu : c.offset);
    }
}
