// The service's mobile pages (course, home page, all courses, recommendations): what they post to
// the app goes through window.webkit.messageHandlers, what they show comes from the service's small
// JSON routes beside them ("api/…", same origin). Each page calls one of the functions below.
(function () {
  "use strict";

  // ---- The pages' fixed texts in the app's language ---------------------------------------------
  // The app's engine asks for pages in the app's language (Accept-Language, navigator.language).
  // In English each fixed text of the pages below, as the page or this script writes it, is shown
  // from this table (whole texts, then the patterns of composed ones); data stays as the service
  // sent it. Text the pages change later is looked at again as it changes.
  var english = {
    "课程详情": "Course details", "课程目录": "Lessons", "立即报名": "Sign up now", "进入课堂": "Enter class",
    "立即购买": "Buy now", "课程不存在": "The course does not exist", "查看课程": "View course",
    "去报名": "Sign up", "去购买": "Buy", "暂无课程": "No courses yet", "主页": "Home page",
    "精选课程": "Featured courses", "全部课程": "All courses", "课程": "Courses",
    "主页不存在": "The home page does not exist", "机构": "Institution", "个人": "Individual",
    "推荐主页": "Recommended home pages", "为你推荐": "Recommended for you", "完成": "Done",
    "关注": "Follow", "已关注": "Following", "登录后关注": "Sign in to follow", "关注失败": "Could not follow",
    "请先登录，登录后即可关注主页": "Sign in first to follow home pages",
    "登录后可关注推荐的主页": "Sign in to follow the recommended home pages",
    "网络异常，请稍后再试": "Network error, please try again later", "课堂状态": "Class status", "课": "Class",
    "等待老师上课": "Waiting for the teacher", "课堂尚未开始": "The class has not started",
    "课堂已开始，等待老师上课": "The class has started, waiting for the teacher", "课堂已结束": "The class has ended",
    "免费": "Free"
  };
  var englishPatterns = [
    [/^主讲 (.*)$/, "Teacher $1"], [/^(.*) · 系列课 · (\d+) 节$/, "$1 · Series · $2 lessons"],
    [/^(.*) · 免费$/, "$1 · Free"], [/^(\d+) 门课程 · (\d+) 人关注$/, "$1 courses · $2 followers"],
    [/^共 (\d+) 门课程$/, "$1 courses"], [/^课堂ID：(.*)$/, "Class ID: $1"],
    [/^距离上课还有 (?:(\d+) 小时 )?(\d+) 分 (\d+) 秒$/, function (_, h, m, s) {
      return "The class starts in " + (h ? h + " h " : "") + m + " min " + s + " s";
    }]
  ];
  function inEnglish(text) {
    var trimmed = text.trim();
    if (Object.prototype.hasOwnProperty.call(english, trimmed)) return text.replace(trimmed, english[trimmed]);
    for (var i = 0; i < englishPatterns.length; i++) {
      if (englishPatterns[i][0].test(trimmed)) return text.replace(trimmed, trimmed.replace(englishPatterns[i][0], englishPatterns[i][1]));
    }
    return text;
  }
  if (/^en\b/i.test(navigator.language || "")) {
    var translate = function (root) {
      var walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
      for (var node = walker.nextNode(); node; node = walker.nextNode()) {
        var shown = inEnglish(node.nodeValue);
        if (shown !== node.nodeValue) node.nodeValue = shown;
      }
    };
    document.documentElement.lang = "en";
    document.title = inEnglish(document.title);
    translate(document.body);
    new MutationObserver(function (changes) {
      changes.forEach(function (change) {
        if (change.type === "characterData") {
          var shown = inEnglish(change.target.nodeValue);
          if (shown !== change.target.nodeValue) change.target.nodeValue = shown;
        } else {
          change.addedNodes.forEach(function (node) {
            if (node.nodeType === Node.TEXT_NODE) {
              var shown = inEnglish(node.nodeValue);
              if (shown !== node.nodeValue) node.nodeValue = shown;
            } else if (node.nodeType === Node.ELEMENT_NODE) {
              translate(node);
            }
          });
        }
      });
      var title = inEnglish(document.title);
      if (title !== document.title) document.title = title;
    }).observe(document.documentElement, { childList: true, characterData: true, subtree: true });
  }

  // Posts `body` to the app's handler `name`; false when the page runs outside the app.
  function post(name, body) {
    var handlers = window.webkit && window.webkit.messageHandlers;
    var handler = handlers && handlers[name];
    window.orviPosted.push({ name: name, body: body });
    if (!handler) return false;
    handler.postMessage(body);
    return true;
  }

  function api(route, body) {
    return fetch("api/" + route, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(body || {})
    }).then(function (r) {
      if (!r.ok) throw new Error("HTTP " + r.status);
      return r.json();
    });
  }

  function el(tag, className, text) {
    var node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined && text !== null) node.textContent = String(text);
    return node;
  }

  function byId(id) { return document.getElementById(id); }

  function query(name) { return new URLSearchParams(location.search).get(name) || ""; }

  function notice(text) {
    var box = byId("notice");
    box.textContent = text;
    box.hidden = !text;
  }

  function textOf(value) { return typeof value === "string" ? value : ""; }

  // ---- The course page: "DetailsPage?course_chapter_alias=CODE&…&sta=1|2|3" -------------------
  // Its button posts "orviSginIn" to "orvi" (the app signs up, orders or goes back to the class
  // list); once the course is known the page posts its share data to "orviShare".
  var courseLabels = { "1": "进入课堂", "2": "立即购买", "3": "立即报名" };

  function coursePage() {
    var action = byId("action");
    action.textContent = courseLabels[query("sta")] || courseLabels["3"];
    action.disabled = true;
    action.addEventListener("click", function () { post("orvi", "orviSginIn"); });
    api("course", { course_code: query("course_chapter_alias") }).then(function (reply) {
      if (reply.errorcode !== 0) { notice(reply.errormsg || "课程不存在"); return; }
      var course = reply.course;
      document.title = course.course_title;
      byId("title").textContent = course.course_title;
      byId("teacher").textContent = "主讲 " + course.teacher;
      byId("price").textContent = course.price;
      byId("intro").textContent = course.intro;
      var lessons = byId("lessons");
      course.lessons.forEach(function (title) { lessons.appendChild(el("li", "", title)); });
      byId("catalogue").hidden = course.lessons.length === 0;
      action.disabled = false;
      post("orviShare", course.share);
    }).catch(function () { notice("网络异常，请稍后再试"); });
  }

  // ---- A course card of the home pages: a tap posts the course's record to "orvi" --------------
  function courseCard(entry) {
    var record = entry.record, view = entry.view;
    var card = el("div", "course");
    card.dataset.courseId = record.course_id;
    var main = el("div", "course-main");
    main.appendChild(el("div", "course-title", record.course_title));
    var meta = record.course_is_series ? "系列课 · " + view.lessons + " 节" : view.price;
    main.appendChild(el("div", "course-meta", view.teacher + " · " + meta));
    card.appendChild(main);
    // A held series is entered lesson by lesson from its chapter list; a held single course is
    // looked at; others are signed up for or bought on their course page.
    var label = view.held ? (record.course_is_series ? "进入课堂" : "查看课程")
                          : (view.price === "免费" ? "去报名" : "去购买");
    card.appendChild(el("button", view.held ? "course-action held" : "course-action", label));
    card.addEventListener("click", function () { post("orvi", record); });
    return card;
  }

  function listCourses(list, courses, limit) {
    list.textContent = "";
    courses.slice(0, limit).forEach(function (entry) { list.appendChild(courseCard(entry)); });
    if (courses.length === 0) list.appendChild(el("p", "empty", "暂无课程"));
  }

  // ---- A home page: "Pelno_details", its data in window.teacherJsonData -------------------------
  function homePage() {
    var data = window.teacherJsonData;
    if (!data || typeof data !== "object" || !textOf(data.user_id)) { notice("主页不存在"); return; }
    var name = textOf(data.home_page_name);
    document.title = name;
    byId("avatar").textContent = name.charAt(0);
    byId("name").textContent = name;
    byId("kind").textContent = textOf(data.auth_type) || (data.type === "2" ? "机构" : "个人");
    byId("info").textContent = textOf(data.user_info);
    byId("counts").textContent = (textOf(data.count_course) || "0") + " 门课程 · " +
      (textOf(data.count_user) || "0") + " 人关注";
    byId("all").addEventListener("click", function () {
      post("orviAll", { type: textOf(data.type), user_id: data.user_id, home_page_name: name });
    });
    post("orviShare", {
      config: { isShare: true, title: name + " 的主页" },
      showShare: {
        share_url: "https://m.orvi.example/p/" + data.user_id,
        share_title: name,
        share_content: textOf(data.user_info),
        share_img: textOf(data.user_avatar_url)
      }
    });
    function load() {
      return api("homepage", { token: textOf(data.token), user_id: data.user_id }).then(function (reply) {
        listCourses(byId("courses"), reply.courses || [], 3);
        notice("");
      }).catch(function () { notice("网络异常，请稍后再试"); });
    }
    window.orviRefresh = load;
    load();
  }

  // ---- All courses of a home page: "all_pageCourse", its data in window.allTeacherJsonData ----
  function allCourses() {
    var data = window.allTeacherJsonData;
    if (!data || typeof data !== "object" || !textOf(data.user_id)) { notice("主页不存在"); return; }
    function load() {
      return api("homepage", { token: textOf(data.token), user_id: data.user_id }).then(function (reply) {
        var courses = reply.courses || [];
        byId("count").textContent = "共 " + courses.length + " 门课程";
        listCourses(byId("courses"), courses, courses.length);
        notice("");
      }).catch(function () { notice("网络异常，请稍后再试"); });
    }
    window.orviRefresh = load;
    load();
  }

  // ---- The recommendation page: "Pelno_page_m?…&token=…&device=…" ---------------------------
  // Once listed, the page titles the header {"close": "1", "title": "推荐N个主页"}; follow buttons
  // follow a page at the service (signed in only: else the page asks for sign-in), each follow
  // retitling the header ("已关注N个主页"); "完成" posts {"close": "0"}.
  function recommendPage() {
    var token = query("token");
    var followed = 0;
    byId("done").addEventListener("click", function () { post("orvi", { close: "0" }); });
    function follow(page, button) {
      api("follow", { token: token, page_user_id: page.user_id }).then(function (reply) {
        if (reply.errorcode === 4) { notice("请先登录，登录后即可关注主页"); return; }
        if (reply.errorcode !== 0) { notice(reply.errormsg || "关注失败"); return; }
        button.textContent = "已关注";
        button.disabled = true;
        followed += 1;
        post("orvi", { close: "1", title: "已关注" + followed + "个主页" });
      }).catch(function () { notice("网络异常，请稍后再试"); });
    }
    function load() {
      return api("recommend", { token: token }).then(function (reply) {
        var list = byId("pages");
        list.textContent = "";
        (reply.pages || []).forEach(function (page) {
          var row = el("div", "page");
          row.appendChild(el("div", "avatar small", textOf(page.home_page_name).charAt(0)));
          var main = el("div", "course-main");
          main.appendChild(el("div", "course-title", page.home_page_name));
          main.appendChild(el("div", "course-meta", textOf(page.auth_type) + " · " + textOf(page.user_info)));
          row.appendChild(main);
          var button = el("button", "course-action",
                          page.followed ? "已关注" : (reply.signed_in ? "关注" : "登录后关注"));
          button.disabled = !!page.followed;
          button.addEventListener("click", function () { follow(page, button); });
          row.appendChild(button);
          list.appendChild(row);
        });
        notice(reply.signed_in ? "" : "登录后可关注推荐的主页");
        post("orvi", { close: "1", title: "推荐" + (reply.pages || []).length + "个主页" });
      }).catch(function () { notice("网络异常，请稍后再试"); });
    }
    window.followReload = load;
    window.orviRefresh = load;
    load();
  }

  // ---- The room's class-status page: "Pelno_pop?time=SECONDS&sta=CODE&alias=…" ----------------
  // The room shows it to a member while the teacher's stream is absent; "sta" is the class's
  // state as the room sends it: "0" not begun (time: seconds to the start), "1" in progress, "2"
  // ended, "3" without an end time.
  function statusPage() {
    var sta = query("sta");
    var seconds = parseInt(query("time"), 10);
    var texts = {
      "0": "课堂尚未开始", "1": "课堂已开始，等待老师上课", "2": "课堂已结束", "3": "等待老师上课"
    };
    byId("alias").textContent = query("alias") ? "课堂ID：" + query("alias") : "";
    byId("state").textContent = texts[sta] || "等待老师上课";
    var left = byId("left");
    function tick() {
      if (sta !== "0" || !(seconds > 0)) { left.textContent = ""; return; }
      var h = Math.floor(seconds / 3600), m = Math.floor(seconds % 3600 / 60), s = seconds % 60;
      left.textContent = "距离上课还有 " + (h > 0 ? h + " 小时 " : "") + m + " 分 " + s + " 秒";
      seconds -= 1;
      setTimeout(tick, 1000);
    }
    tick();
  }

  window.orviPosted = [];
  window.orviMobile = {
    coursePage: coursePage, homePage: homePage, allCourses: allCourses, recommendPage: recommendPage,
    statusPage: statusPage
  };
})();
