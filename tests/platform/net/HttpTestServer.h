#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/LoopbackServer.h"
#include "support/TempDir.h"

namespace qv::test {

// A loopback server and a temp folder, with the handlers most fetch tests need.
class HttpTest : public ::testing::Test {
  protected:
    // Answers path with the statuses in turn, the last one repeating; the
    // body says which status it is.
    void ServeStatuses(const std::string& path, std::vector<int> statuses) {
        auto next = std::make_shared<std::atomic<std::size_t>>(0);
        auto handler = [statuses, next](const httplib::Request&, httplib::Response& res) {
            std::size_t i = std::min(next->fetch_add(1), statuses.size() - 1);
            res.status = statuses[i];
            res.set_content("status " + std::to_string(statuses[i]), "text/plain");
        };
        server.Server().Get(path, handler);
        server.Server().Post(path, handler);
    }

    // Sends declared bytes but closes the connection after half of them.
    void ServeCutBody(const std::string& path, std::size_t length) {
        server.Server().Get(path, [length](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(length, "application/octet-stream",
                                     [length](std::size_t, std::size_t, httplib::DataSink& sink) {
                                         std::string half(length / 2, 'x');
                                         sink.write(half.data(), half.size());
                                         return false;
                                     });
        });
    }

    static std::string ReadFile(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    qv::test::LoopbackServer server;
    qv::test::TempDir dir;
};

}  // namespace qv::test
