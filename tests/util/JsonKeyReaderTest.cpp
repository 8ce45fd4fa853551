// label: engine
#include "util/JsonKeyReader.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

#include <limits>

using namespace wisp;

namespace {

struct Fields {
    QString name = "initial";
    bool on = false;
    qint64 count = 7;
    QStringList tags{"kept"};
};

// Reads the same four keys in every mode: "name" is a number, "on" reads,
// "count" is null, "tags" reads.
Fields readAll(JsonKeyReader& r)
{
    Fields f;
    r.readString("name", f.name);
    r.readBool("on", f.on);
    r.readInt64("count", f.count);
    r.readStringList("tags", f.tags);
    return f;
}

} // namespace

TEST(JsonKeyReader, ModesDifferInWhatStopsTheReadAndWhatCountsAsMissing)
{
    const QJsonObject object =
        QJsonDocument::fromJson(R"({"name": 3, "on": true, "count": null, "tags": ["a", "b"]})").object();
    const struct {
        JsonKeyReader::Mode mode;
        bool on;
        QStringList tags;
        QStringList failedKeys;
    } cases[] = {
        {JsonKeyReader::Mode::Strict, false, {"kept"}, {"name"}},
        {JsonKeyReader::Mode::Salvage, true, {"a", "b"}, {"name", "count"}},
        {JsonKeyReader::Mode::Lenient, false, {"kept"}, {"name"}},
    };
    for (const auto& c : cases) {
        JsonKeyReader r(object, c.mode);
        const Fields f = readAll(r);
        SCOPED_TRACE(int(c.mode));
        EXPECT_EQ(r.error(), "The value of \"name\" is not a string.");
        EXPECT_EQ(f.name, "initial") << "a key that does not read keeps its field";
        EXPECT_EQ(f.on, c.on);
        EXPECT_EQ(f.count, 7);
        EXPECT_EQ(f.tags, c.tags);
        EXPECT_EQ(r.failedKeys(), c.failedKeys);
    }

    // Lenient: absent and null keys are no failure at all.
    JsonKeyReader lenient(QJsonDocument::fromJson(R"({"on": true, "count": null})").object(),
                          JsonKeyReader::Mode::Lenient);
    const Fields f = readAll(lenient);
    EXPECT_FALSE(lenient.failed());
    EXPECT_TRUE(f.on);
    JsonKeyReader strict(QJsonObject{}, JsonKeyReader::Mode::Strict);
    readAll(strict);
    EXPECT_EQ(strict.error(), "The key \"name\" is missing.");
}

TEST(JsonKeyReader, WholeNumbersKeepTheirRange)
{
    const QJsonObject object =
        QJsonDocument::fromJson(R"({"big": 9223372036854775807, "over": 9223372036854775808, "half": 1.5})").object();
    JsonKeyReader r(object, JsonKeyReader::Mode::Salvage);
    qint64 big = 0, over = 0, half = 0;
    r.readInt64("big", big);
    r.readInt64("over", over);
    r.readInt64("half", half);
    EXPECT_EQ(big, std::numeric_limits<qint64>::max());
    EXPECT_EQ(over, 0);
    EXPECT_EQ(half, 0);
    EXPECT_EQ(r.failedKeys(), QStringList({"over", "half"}));
    EXPECT_EQ(r.wholeNumber("over", 0.0L, 18446744073709551615.0L), 9223372036854775808.0L)
        << "beyond the signed range, within the unsigned one";
}
