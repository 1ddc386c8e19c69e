// The documents a start is given: read from the command line, and checked when another start sends them.
#include "core/workspace/LaunchRequest.h"

#include <QString>
#include <gtest/gtest.h>

namespace tarnel {
namespace {

using namespace Qt::StringLiterals;

TEST(LaunchRequestTest, ArgumentsBecomeAbsolutePaths) {
    struct Case {
        QStringList arguments;
        QStringList files;
    };
    // Relative names are joined to /home/u and "sub/.." is folded away; a file URL is
    // percent-decoded, and a web address is dropped. Words starting with a dash are skipped until
    // the first "--"; after it everything is a name, even a second "--".
    const Case cases[] = {
        {{}, {}},
        {{u"a.md"_s, u"sub/../b.md"_s, u"/abs/c.md"_s},
         {u"/home/u/a.md"_s, u"/home/u/b.md"_s, u"/abs/c.md"_s}},
        {{u"file:///tmp/%E6%96%87%20x.md"_s}, {u"/tmp/文 x.md"_s}},
        {{u"https://example.com/a.md"_s}, {}},
        {{u"-platform"_s, u"--reverse"_s, u"x.md"_s}, {u"/home/u/x.md"_s}},
        {{u"--"_s, u"-dash.md"_s, u"--"_s}, {u"/home/u/-dash.md"_s, u"/home/u/--"_s}},
        {{u""_s, u"名字.md"_s}, {u"/home/u/名字.md"_s}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LaunchRequest::fromArguments(c.arguments, u"/home/u"_s).files, c.files)
            << c.arguments.join(u' ').toStdString();
    }
}

TEST(LaunchRequestTest, MessagesRoundTrip) {
    const LaunchRequest request{{u"/a/b.md"_s, u"/文档/笔记 1.md"_s}};
    EXPECT_EQ(LaunchRequest::decode(request.encode()), request);
    // A request without files is a valid message and must stay distinct from a refused one.
    EXPECT_EQ(LaunchRequest::decode(LaunchRequest{}.encode()), LaunchRequest{});
}

TEST(LaunchRequestTest, AnythingElseIsRefused) {
    // With its slash the path has 5001 characters; the quotes belong to the JSON.
    const QByteArray longPath = "\"/" + QByteArray(5000, 'a') + "\"";
    QByteArray manyFiles = "{\"files\":[";
    // The `<=` gives one entry more than maximumFiles.
    for (int i = 0; i <= LaunchRequest::maximumFiles; ++i) {
        manyFiles += (i ? ",\"/f" : "\"/f") + QByteArray::number(i) + "\"";
    }
    manyFiles += "]}";
    // The message with "run" has a valid file list and is refused for the extra key. The last one
    // is a valid request followed by enough blanks to pass maximumMessageSize.
    const QByteArray messages[] = {
        "",
        "not json",
        "[\"/a.md\"]",
        "{\"files\":\"/a.md\"}",
        "{\"files\":[\"relative.md\"]}",
        "{\"files\":[\"\"]}",
        "{\"files\":[42]}",
        "{\"files\":[\"/a\\u0000b.md\"]}",
        "{\"files\":[\"/a\\nb.md\"]}",
        "{\"files\":[], \"run\":\"rm -rf\"}",
        "{\"files\":[" + longPath + "]}",
        manyFiles,
        "{\"files\":[\"/a.md\"]}" + QByteArray(LaunchRequest::maximumMessageSize, ' '),
    };
    for (const QByteArray& message : messages) {
        EXPECT_FALSE(LaunchRequest::decode(message)) << message.left(80).toStdString();
    }
}

} // namespace
} // namespace tarnel
