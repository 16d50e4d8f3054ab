// The API service's search and learning-centre routes (ApiService.h, "Search and the learning
// centre"): the class-and-page search, the hot pages, the user's pages and their removal.
#include "testing/loopback/ApiService.h"

#include <algorithm>

namespace orvi::loopback {

// One mutex guards every field. The route handlers share ownership of this store, so the setters
// below change how later requests are answered.
struct ApiService::SearchStore {
    mutable std::mutex mu;
    std::vector<platform::Json> pages;                         // in the order added
    std::map<std::string, std::vector<std::string>> followed;  // user id → page user ids
    // Unset, the hot list is the pages in the order added; set, even to an empty list, only the
    // ids in it are served.
    std::optional<std::vector<std::string>> hot;
    std::map<std::string, std::pair<int64_t, std::string>> refusals;  // path → code, message
    std::map<std::string, std::string> bodies;                        // path → raw body
};

namespace {

Reply srchReply(int64_t code, const std::string& message) {
    return Reply::json({{"errorcode", code}, {"errormsg", message}});
}

// The first page with the id wins when several share it, and an empty id finds nothing. The
// pointer leads into `pages`, so it holds only while that vector is unchanged.
const platform::Json* srchPage(const std::vector<platform::Json>& pages, const std::string& userId) {
    for (const auto& p : pages)
        if (!userId.empty() && ApiService::textOrNumber(p, "user_id") == userId) return &p;
    return nullptr;
}

}  // namespace

void ApiService::addHomePage(platform::Json page) {
    std::lock_guard lock(search_->mu);
    search_->pages.push_back(std::move(page));
}

// The page need not exist: its id is stored all the same and skipped when the list is served.
// Following twice keeps the first position.
void ApiService::followHomePage(const std::string& userId, const std::string& pageUserId) {
    std::lock_guard lock(search_->mu);
    auto& list = search_->followed[userId];
    if (std::find(list.begin(), list.end(), pageUserId) == list.end()) list.push_back(pageUserId);
}

std::vector<platform::Json> ApiService::homePages() const {
    std::vector<platform::Json> pages;
    {
        // Copied so that the counting below leaves the stored pages as they were added, and so
        // that the two locks are not held together here.
        std::lock_guard lock(search_->mu);
        pages = search_->pages;
    }
    std::lock_guard lock(table_->mu);
    countCourses(*table_, pages);
    return pages;
}

std::vector<std::string> ApiService::followedHomePages(const std::string& userId) const {
    std::lock_guard lock(search_->mu);
    auto it = search_->followed.find(userId);
    return it == search_->followed.end() ? std::vector<std::string>{} : it->second;
}

void ApiService::setHotHomePages(std::vector<std::string> pageUserIds) {
    std::lock_guard lock(search_->mu);
    search_->hot = std::move(pageUserIds);
}

// A code of 0 lifts the refusal. `path` has to equal the route's path exactly.
void ApiService::refuseSearchPath(const std::string& path, int64_t errorcode, std::string message) {
    std::lock_guard lock(search_->mu);
    if (errorcode == 0)
        search_->refusals.erase(path);
    else
        search_->refusals[path] = {errorcode, std::move(message)};
}

// An empty string is still a body to serve; only nullopt takes the script away. The text is sent
// unparsed, so it may be malformed JSON.
void ApiService::setSearchPathBody(const std::string& path, std::optional<std::string> body) {
    std::lock_guard lock(search_->mu);
    if (body)
        search_->bodies[path] = std::move(*body);
    else
        search_->bodies.erase(path);
}

void ApiService::serveSearch() {
    search_ = std::make_shared<SearchStore>();
    auto store = search_;
    auto accounts = table_;
    auto classes = classTable_;
    using Pages = std::vector<platform::Json>;
    // Runs `answer` for a known caller (its user id), unless the path is scripted.
    using Answer = std::function<Reply(SearchStore&, const Pages& pages, const std::string& user,
                                       const platform::Json& body)>;
    // The handler keeps `path` as a pointer, so the text has to outlive the route.
    auto route = [this, store, accounts](const char* path, bool needsCaller, Answer answer) {
        server_.on("POST", path,
                   [store, accounts, path, needsCaller, answer](const RecordedRequest& request) {
                       // A body that is missing, unreadable or not an object counts as {}, which
                       // has no token and so no caller.
                       auto body = request.json().value_or(platform::Json::object());
                       if (!body.is_object()) body = platform::Json::object();
                       std::string user;
                       {
                           const std::string token = ApiService::textOrNumber(body, "user_token");
                           std::lock_guard lock(accounts->mu);
                           for (const auto& a : accounts->accounts)
                               if (!token.empty() && a.token == token) user = a.userId;
                       }
                       // Taken only after the accounts' lock is released: further down that lock
                       // is taken while this one is held, and the opposite order here could
                       // deadlock.
                       std::lock_guard lock(store->mu);
                       // The scripts come before the caller check, so they answer unknown callers
                       // too, and a raw body wins over a refusal of the same path.
                       if (auto raw = store->bodies.find(path); raw != store->bodies.end())
                           return Reply::text(raw->second, "application/json");
                       if (auto refusal = store->refusals.find(path); refusal != store->refusals.end())
                           return srchReply(refusal->second.first, refusal->second.second);
                       if (needsCaller && user.empty()) return srchReply(4, "账号不存在");
                       // The pages as the catalogue counts their courses now.
                       std::vector<platform::Json> pages = store->pages;
                       {
                           std::lock_guard tableLock(accounts->mu);
                           countCourses(*accounts, pages);
                       }
                       // The store's lock is still held, so an answer may change the store but
                       // must not call a method that locks it again.
                       return answer(*store, pages, user, body);
                   });
    };
    route(kCourseAndPagePath, true,
          [classes](SearchStore&, const Pages& pages, const std::string& user, const platform::Json& body) {
              const std::string text = ApiService::textOrNumber(body, "course_chapter_alias");
              // Finding nothing is no error: the code stays 0 and both fields stay null, so no
              // empty array is sent for the pages.
              platform::Json reply = {
                  {"errorcode", 0}, {"errormsg", "ok"}, {"course", nullptr}, {"home_pages", nullptr}};
              if (auto course = classWithAlias(*classes, user, text)) reply["course"] = *course;
              platform::Json found = platform::Json::array();
              // A case-sensitive substring match: "ath" finds "Math", "math" does not. Every
              // string contains the empty one, so without the check an empty text would find all
              // pages.
              for (const auto& p : pages)
                  if (!text.empty() &&
                      ApiService::textOrNumber(p, "home_page_name").find(text) != std::string::npos)
                      found.push_back(p);
              if (!found.empty()) reply["home_pages"] = found;
              return Reply::json(reply);
          });
    route(kHotPagesPath, false,
          [](SearchStore& s, const Pages& pages, const std::string&, const platform::Json& body) {
              // `index` is used as the greatest number of pages: 3 gives up to three, while 0, -1,
              // "3" or no value gives up to five.
              auto index = body.find("index");
              const size_t most =
                  index != body.end() && index->is_number_integer() && index->get<int64_t>() > 0
                      ? size_t(index->get<int64_t>())
                      : 5;
              platform::Json list = platform::Json::array();
              if (s.hot) {
                  // Ids without a page use up no place: with a, x, b listed, no page for x and an
                  // index of 2, the answer is a and b.
                  for (const auto& id : *s.hot)
                      if (auto* p = srchPage(pages, id); p && list.size() < most) list.push_back(*p);
              } else {
                  for (const auto& p : pages)
                      if (list.size() < most) list.push_back(p);
              }
              return Reply::json(list);
          });
    route(kPageSearchPath, true,
          [](SearchStore& s, const Pages& pages, const std::string& user, const platform::Json&) {
              platform::Json list = platform::Json::array();
              for (const auto& id : s.followed[user])
                  if (auto* p = srchPage(pages, id)) list.push_back(*p);
              return Reply::json(list);
          });
    route(kDeletePageSearchPath, true,
          [](SearchStore& s, const Pages&, const std::string& user, const platform::Json& body) {
              const std::string id = ApiService::textOrNumber(body, "page_user_id");
              // Only the caller's own list is changed; the page stays in the store and in other
              // users' lists.
              auto& list = s.followed[user];
              auto it = std::find(list.begin(), list.end(), id);
              if (id.empty() || it == list.end()) return srchReply(10, "主页不存在");
              list.erase(it);
              return srchReply(0, "ok");
          });
}

}  // namespace orvi::loopback
