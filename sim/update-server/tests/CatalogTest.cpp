/*
 * Tests the catalog code against the example catalog folder and small hand-made cases. One test
 * loads the folder named by QZ_EXAMPLE_CATALOG, builds a reply for a sample request and parses it
 * back with the client's readReply, checking update order, kinds, payload size, help links, status
 * and pictures. The others check updateApplies against a table of model and version rules, the
 * reading of a bare modelID, and that load faults carry the file name and line.
 */
#include "sim/update-server/Catalog.h"
#include "online/ServiceReply.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

using namespace online;

namespace {

const std::string kExample = QZ_EXAMPLE_CATALOG;

TEST(Catalog, ExampleBuildsAReplyTheClientReads)
{
    Catalog catalog = loadCatalog(kExample);
    // modelID is bare with leading zeros, so the raw text "0003" must survive to the model match.
    const std::string request =
        R"({"config":"","userSettings":"","clientID":7406,"clientVersion":"01000003","version":"010200","modelID":0003,"UDID":"00"})";
    const std::string text = buildReply(catalog, readRequestFields(request));
    ServiceReply reply;
    std::string requestURL, closeURL;
    ASSERT_TRUE(readReply(text, reply, requestURL, closeURL)) << text;
    // The count and order follow which updates in the example catalog match model 0003 at version
    // 010200.
    ASSERT_EQ(reply.updates.size(), 3u);
    EXPECT_EQ(reply.updates[0]->kind(), UpdateKind::Config);
    EXPECT_TRUE(reply.updates[0]->mandatory);
    EXPECT_EQ(reply.updates[0]->bytes.size(), 64u);
    EXPECT_EQ(reply.updates[1]->kind(), UpdateKind::TempoMap);
    EXPECT_FALSE(reply.updates[1]->mandatory);
    EXPECT_EQ(reply.updates[2]->kind(), UpdateKind::Notice);
    EXPECT_EQ(reply.helpLinks.size(), 2u);
    EXPECT_EQ(reply.helpLinks[0]->label, "User manual");
    EXPECT_EQ(reply.status.message, "Welcome to the Quorvane Zorada update service");
    EXPECT_TRUE(bitmapView(reply.model));
    EXPECT_TRUE(bitmapView(reply.model.logo));
    EXPECT_TRUE(bitmapView(reply.status));
    EXPECT_EQ(closeURL, "/myquorvane/close.cfm");
}

TEST(Catalog, UpdatesMatchByModelAndVersion)
{
    struct Case {
        const char* model;
        const char* rule;
        const char* reqModel;
        const char* reqVersion;
        bool applies;
    };
    // Each rule is tested at its edge: a model mismatch, the bound 010300 itself failing
    // "<010300", and an exact rule off by one.
    const Case cases[] = {
        {"*", "*", "8002", "010000", true},          {"0003", "*", "8002", "010000", false},
        {"0003", "<010300", "0003", "010200", true}, {"0003", "<010300", "0003", "010300", false},
        {"0003", "010200", "0003", "010200", true},  {"0003", "010200", "0003", "010201", false},
    };
    for (const Case& c : cases) {
        CatalogUpdate u;
        u.model = c.model;
        u.versionRule = c.rule;
        EXPECT_EQ(updateApplies(u, RequestFields{c.reqModel, c.reqVersion}), c.applies)
            << c.model << " " << c.rule << " " << c.reqModel << " " << c.reqVersion;
    }
}

TEST(Catalog, RequestFieldsReadBareModelId)
{
    RequestFields f = readRequestFields(R"({"version":"010200","modelID":0003,"UDID":"X"})");
    EXPECT_EQ(f.model, "0003");
    EXPECT_EQ(f.version, "010200");
}

TEST(Catalog, FaultsNameFileAndLine)
{
    // The folder name includes the process id so concurrent test runs do not share it.
    const auto dir = std::filesystem::temp_directory_path() / ("qz-catalog-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "catalog.txt") << "# comment\nupdate type=upgrade message=x\n";
    try {
        loadCatalog(dir.string());
        FAIL() << "bad type accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("catalog.txt:2: unknown update type 'upgrade'"), std::string::npos)
            << e.what();
    }
    // A missing payload file must also make loading throw.
    std::ofstream(dir / "catalog.txt") << "update type=config file=missing.bin\n";
    EXPECT_THROW(loadCatalog(dir.string()), std::runtime_error);
    std::filesystem::remove_all(dir);
}

} // namespace
