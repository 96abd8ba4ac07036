/*
 * Registers the two GET handlers that make up the update endpoint. The version document points to
 * the published file's address and carries the MD5 hex of its bytes, so a client can download the
 * file and check it against that sum. The file handler serves the published bytes unchanged.
 */
#include "cli/commands/update/UpdateTestConsole.h"

#include "support/Md5Hex.h"

namespace qv::cli::test {

void ServeUpdate(qv::test::HttpsLoopbackServer& server, const std::string& published) {
    // published is captured by value, so the handler does not depend on the caller's string
    // outliving it.
    server.Server().Get("/files/config.enc",
                        [published](const httplib::Request&, httplib::Response& res) {
                            res.set_content(published, "application/octet-stream");
                        });
    // The address is known once the server has started.
    server.Server().Get("/update/newspaper/lastestversion.json",
                        [&server, published](const httplib::Request&, httplib::Response& res) {
                            res.set_content(R"({"configVersion":"1.1","configUrl":")" +
                                                server.Url("/files/config.enc") +
                                                R"(","configMd5":")" + qv::test::Md5Hex(published) +
                                                R"("})",
                                            "application/json");
                        });
}

}  // namespace qv::cli::test
