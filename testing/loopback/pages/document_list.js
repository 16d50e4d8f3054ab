// The room's document list: the documents of the class ("documents", beside this page), one row
// each. A tap on a document's row asks the service to convert the document to pages
// ("transfer.do", as the room's conversion asks) and, once it is converted, tells the app through
// the "orvi" handler: {"orviOpenFile": {"name", "type", "url"}}, all texts, the url the converted
// document's address. A picture, a sound or a film ("img", "audio", "video") needs no conversion:
// a tap tells the app at once, with the file's own address.
// A document still queued says so on its row; one that cannot be converted shows the service's
// message as an alert and on its row, and nothing is posted, so the list stays open.
(function () {
  'use strict';

  var params = new URLSearchParams(location.search);
  var list = document.getElementById('documents');
  var busy = false;

  function post(body) {
    var handlers = window.webkit && window.webkit.messageHandlers;
    if (handlers && handlers.orvi) handlers.orvi.postMessage(body);
  }
  function notice(text) {
    var box = document.getElementById('notice');
    box.textContent = text;
    box.hidden = !text;
  }
  function el(tag, className, text) {
    var node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = String(text);
    return node;
  }
  function text(value) {
    return typeof value === 'string' ? value : '';
  }

  function convert(file) {
    return fetch('/orvi/api/v2/task/transfer.do', {
      method: 'POST',
      headers: {'Content-Type': 'application/json'},
      body: JSON.stringify({url: file.url, transform_type: file.type === 'ppt' ? 2 : -100, targetType: 'html'})
    }).then(function (r) {
      if (!r.ok) throw new Error('HTTP ' + r.status);
      return r.json();
    });
  }

  var AS_IT_IS = ['img', 'audio', 'video'];

  function pick(file, row) {
    if (busy) return;
    if (AS_IT_IS.indexOf(file.type) >= 0) {
      post({orviOpenFile: {name: file.name, type: file.type, url: file.url}});
      return;
    }
    busy = true;
    var state = row.querySelector('.state');
    row.classList.remove('failed');
    state.textContent = '转换中';
    convert(file).then(function (reply) {
      var code = String(reply.errorcode);
      var data = reply.data || {};
      if (code === '2' && Array.isArray(data.file_transfer_result) && data.file_transfer_result.length) {
        state.textContent = '';
        post({orviOpenFile: {name: file.name, type: file.type,
                             url: text(data.file_transfer_root) + text(data.file_transfer_result[0])}});
      } else if (code === '0' || code === '1') {
        state.textContent = '排队中';
      } else {
        var msg = text(reply.msg) || '文档转换失败';
        row.classList.add('failed');
        state.textContent = msg;
        alert(msg);
      }
    }).catch(function (e) {
      row.classList.add('failed');
      state.textContent = '网络错误';
      notice('转换请求失败：' + e.message);
    }).then(function () {
      busy = false;
    });
  }

  function row(file) {
    var li = el('li');
    li.appendChild(el('span', 'kind ' + file.type, file.type.toUpperCase()));
    var body = el('span', 'text');
    body.appendChild(el('span', 'name', file.name));
    if (file.title) body.appendChild(el('span', 'about', file.title));
    li.appendChild(body);
    li.appendChild(el('span', 'state', ''));
    li.addEventListener('click', function () { pick(file, li); });
    return li;
  }

  fetch('documents?course_chapter_id=' + encodeURIComponent(params.get('course_chapter_id') || ''))
    .then(function (r) {
      if (!r.ok) throw new Error('HTTP ' + r.status);
      return r.json();
    })
    .then(function (files) {
      if (!Array.isArray(files) || !files.length) {
        notice('暂无课件');
        return;
      }
      files.forEach(function (f) {
        if (f && typeof f.name === 'string' && typeof f.type === 'string' && typeof f.url === 'string')
          list.appendChild(row(f));
      });
      document.body.dataset.ready = 'true';
    })
    .catch(function (e) {
      notice('课件列表加载失败：' + e.message);
    });
})();
