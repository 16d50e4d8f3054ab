// The service's mobile pages (course, home page, all courses, recommendations): what they post to
// the app goes through window.webkit.messageHandlers, what they show comes from the service's small
// JSON routes beside them ("api/…", same origin). Each page calls one of the functions below.
(function () {
  "use strict";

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
  // Its button posts "orviSginIn" to "orvi"; once the course is known the page posts its share data
  // to "orviShare". The button says what the app does with the post: a free course it signs up
  // for ("立即报名"; held already, "sta" 1, it signs up again, which changes nothing at the
  // service), a paid one it hands to its order screen ("立即购买"), or, bought already, it goes
  // back to its list ("返回列表").
  function courseLabel(sta, paid) {
    if (sta === "1") return paid ? "返回列表" : "重新报名";
    return paid ? "立即购买" : "立即报名";
  }

  function coursePage() {
    var sta = query("sta");
    var action = byId("action");
    action.textContent = courseLabel(sta, sta === "2");
    action.disabled = true;
    action.addEventListener("click", function () { post("orvi", "orviSginIn"); });
    api("course", { course_code: query("course_chapter_alias") }).then(function (reply) {
      if (reply.errorcode !== 0) { notice(reply.errormsg || "课程不存在"); return; }
      var course = reply.course;
      document.title = course.course_title;
      byId("title").textContent = course.course_title;
      byId("teacher").textContent = "主讲 " + course.teacher;
      byId("price").textContent = course.price +
        (sta === "1" ? (course.paid ? " · 已购买" : " · 已报名") : "");
      byId("intro").textContent = course.intro;
      var lessons = byId("lessons");
      course.lessons.forEach(function (title) { lessons.appendChild(el("li", "", title)); });
      byId("catalogue").hidden = course.lessons.length === 0;
      action.textContent = courseLabel(sta, !!course.paid);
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
    // The service's count until the list comes; then the courses the page lists.
    function counts(courses) {
      byId("counts").textContent = courses + " 门课程 · " + (textOf(data.count_user) || "0") + " 人关注";
    }
    counts(textOf(data.count_course) || "0");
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
        counts((reply.courses || []).length);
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
