#pragma once

#include <httplib.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ArgsConfig.h"
#include "core/EffectiveConfig.h"
#include "support/LoopbackServer.h"

namespace qv::test {

// A publisher's site on loopback: fixed pages by path (with the query, if
// any), "@S" in a page or an expected text standing for the site's base
// address and "@H" for its host and port. Unknown paths answer 404.
class TestSite {
  public:
    struct Hit {
        std::string method;
        std::string target;  // path and query
        std::string body;
        httplib::Headers headers;
    };
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    explicit TestSite(std::map<std::string, std::string> pages,
                      std::map<std::string, Handler> handlers = {})
        : pages_(std::move(pages)), handlers_(std::move(handlers)) {
        auto serve = [this](const httplib::Request& req, httplib::Response& res) {
            Serve(req, res);
        };
        server_.Server().Get(".*", serve);
        server_.Server().Post(".*", serve);
        // Headers and body go out in separate writes: without this, Nagle and
        // delayed acknowledgements add 40 ms to every response.
        server_.Server().set_tcp_nodelay(true);
        server_.Start();
    }

    std::string Base() const { return server_.BaseUrl(); }
    std::string Host() const { return "127.0.0.1:" + std::to_string(server_.Port()); }

    std::string Expand(std::string text) const {
        Replace(text, "@S", Base());
        Replace(text, "@H", Host());
        return text;
    }
    std::vector<std::string> Expand(const std::vector<std::string>& texts) const {
        std::vector<std::string> out;
        for (const auto& t : texts) out.push_back(Expand(t));
        return out;
    }

    std::vector<Hit> Hits() const {
        std::lock_guard lock(mutex_);
        return hits_;
    }
    std::vector<std::string> Targets() const {
        std::vector<std::string> out;
        for (const auto& h : Hits()) out.push_back(h.target);
        return out;
    }

  private:
    // Into a new string: replacing in place moves the rest of a large page
    // once for every address it holds.
    static void Replace(std::string& text, std::string_view from, const std::string& to) {
        std::string out;
        std::size_t done = 0;
        for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, done)) {
            out.append(text, done, pos - done);
            out += to;
            done = pos + from.size();
        }
        if (done == 0) return;
        out.append(text, done);
        text = std::move(out);
    }

    void Serve(const httplib::Request& req, httplib::Response& res) {
        const std::string target = req.target;  // path and query as sent
        {
            std::lock_guard lock(mutex_);
            hits_.push_back({req.method, target, req.body, req.headers});
        }
        if (auto h = handlers_.find(req.path); h != handlers_.end()) {
            h->second(req, res);
            return;
        }
        auto page = pages_.find(target);
        if (page == pages_.end()) {
            res.status = 404;
            res.set_content("<html>not here</html>", "text/html");
            return;
        }
        const bool json = target.find(".json") != std::string::npos || target.starts_with("/api/");
        res.set_content(Expand(page->second), json ? "application/json" : "text/html");
    }

    std::map<std::string, std::string> pages_;
    std::map<std::string, Handler> handlers_;
    mutable std::mutex mutex_;
    std::vector<Hit> hits_;
    LoopbackServer server_;
};

inline core::EffectiveConfig MakeEffectiveConfig(core::GlobalConfig global = {},
                                                 core::NewspaperConfig newspaper = {}) {
    return core::EffectiveConfig(global, newspaper, false, false, false, "1", "1");
}

inline core::ArgsConfig MakeArgs(std::vector<core::ParseTaskConfig> tasks) {
    core::ArgsConfig args;
    args.parseTasks.emplace();
    for (auto& t : tasks) args.parseTasks->push_back(std::move(t));
    return args;
}

}  // namespace qv::test
