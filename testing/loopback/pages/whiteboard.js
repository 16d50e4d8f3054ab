// The whiteboard page: a drawing surface driven by the app through global "orvi…" functions, and
// talking back through the "orvi" message handler.
//
// Strokes are kept per page as records and redrawn from them, so a page turn, a resize or a restored
// snapshot draws the same picture. A stroke record (the "pptPaint" text and the argument of
// orviAction) is JSON: {"tool", "color", "width", "points": [[x, y], …], "w", "page"}, where "w" is
// the width of the board it was drawn on; its points are scaled to this board's width ("w" absent:
// the points are this board's pixels).
//
// A clear and an added picture travel the same way as strokes ("pptPaint" out, orviAction in, and
// kept by the service), as board operations: a text without double quotes, so that it goes into
// any command form whole, "orvi-clear?doc=D&page=P&id=I" and "orvi-image?doc=D&page=P&id=I&url=U",
// each value percent-encoded, D the board's path ("/demo/lesson.pptx", "/kiptu_cdn/hb/Whiteboard.html").
// A board takes only its own operations; a clear removes what its page held before it, once.
//
// A converted document's page runs the same script: its body names the slide count
// ("data-slides") and where the slide pictures are ("data-slide-base" + n + ".svg"); each page then
// shows its slide, fitted and centred, under its strokes, and reports the document's name as its id.
(function () {
  'use strict';

  var TOOLS = ['pen', 'line', 'rect', 'circle', 'eraser'];
  var params = new URLSearchParams(location.search);
  var canvas = document.getElementById('surface');
  var strokeLayer = document.createElement('canvas');

  function post(body) {
    var handlers = window.webkit && window.webkit.messageHandlers;
    if (handlers && handlers.orvi) handlers.orvi.postMessage(body);
  }
  function log(text) {
    console.warn('board: ' + text);
    post({orviLogger: String(text)});
  }

  // '#rrggbb' or 'rgba(…)' for a colour text with or without '#'; null for anything else.
  function colour(text) {
    if (typeof text !== 'string') return null;
    var t = text.trim();
    if (/^#?[0-9a-fA-F]{6}$/.test(t)) return t.charAt(0) === '#' ? t : '#' + t;
    if (/^rgba?\(\s*\d{1,3}\s*,\s*\d{1,3}\s*,\s*\d{1,3}\s*(,\s*(0|1|0?\.\d+|1\.0+)\s*)?\)$/.test(t)) return t;
    return null;
  }
  // A whole number ≥ 1 from a number or a decimal text; null otherwise.
  function pageNumber(value) {
    var n = typeof value === 'number' ? value : (/^\s*\d+\s*$/.test(String(value)) ? Number(value) : NaN);
    return Number.isInteger(n) && n >= 1 ? n : null;
  }

  var slides = pageNumber(document.body.dataset.slides);
  var slideBase = document.body.dataset.slideBase || '';
  var slideImages = {};
  var state = {
    page: 1,
    pageCount: slides || pageNumber(params.get('single_page')) || 1,
    step: 0,
    flip: 0,
    tool: 'pointer',
    color: '#000000',
    width: 2,
    prepared: false,
    kept: false,  // what the service kept has been drawn
    keeping: 0,  // strokes and operations on their way to the service
    pages: {},
    snapshot: null,
    // The ids of the operations this board has taken, however they came.
    taken: {},
    // A document's positions it reported that the room has not yet told back to it.
    echoes: [],
  };
  var background = colour(params.get('bg') || '') || '#ffffff';

  function pageOf(number) {
    if (!state.pages[number]) state.pages[number] = {strokes: [], images: []};
    return state.pages[number];
  }

  // The loaded picture of slide `number`, or null (not a document, or still loading: the page is
  // drawn again when it arrives).
  function slideOf(number) {
    if (!slides || number > slides) return null;
    var entry = slideImages[number];
    if (!entry) {
      entry = slideImages[number] = {element: new Image(), loaded: false};
      entry.element.onload = function () {
        entry.loaded = true;
        if (state.page === number) draw();
      };
      entry.element.onerror = function () { log('slide not loaded: ' + number); };
      entry.element.src = slideBase + number + '.svg';
    }
    return entry.loaded ? entry.element : null;
  }

  // ---- drawing -------------------------------------------------------------------------------------
  function boardWidth() {
    return canvas.clientWidth || 1;
  }
  function layout() {
    var ratio = window.devicePixelRatio || 1;
    var w = Math.max(1, Math.round(canvas.clientWidth * ratio));
    var h = Math.max(1, Math.round(canvas.clientHeight * ratio));
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = strokeLayer.width = w;
      canvas.height = strokeLayer.height = h;
    }
    draw();
  }
  function drawStroke(ctx, stroke, scale) {
    var pts = stroke.points.map(function (p) { return [p[0] * scale, p[1] * scale]; });
    if (pts.length === 0) return;
    ctx.save();
    ctx.globalCompositeOperation = stroke.tool === 'eraser' ? 'destination-out' : 'source-over';
    ctx.strokeStyle = stroke.color;
    ctx.lineWidth = Math.max(1, stroke.width * scale);
    ctx.lineCap = 'round';
    ctx.lineJoin = 'round';
    ctx.beginPath();
    var a = pts[0];
    var b = pts[pts.length - 1];
    if (stroke.tool === 'rect') {
      ctx.rect(a[0], a[1], b[0] - a[0], b[1] - a[1]);
    } else if (stroke.tool === 'circle') {
      ctx.ellipse((a[0] + b[0]) / 2, (a[1] + b[1]) / 2, Math.abs(b[0] - a[0]) / 2, Math.abs(b[1] - a[1]) / 2,
                  0, 0, 2 * Math.PI);
    } else if (stroke.tool === 'line') {
      ctx.moveTo(a[0], a[1]);
      ctx.lineTo(b[0], b[1]);
    } else {
      ctx.moveTo(a[0], a[1]);
      if (pts.length === 1) ctx.lineTo(a[0] + 0.01, a[1]);
      for (var i = 1; i < pts.length; ++i) ctx.lineTo(pts[i][0], pts[i][1]);
    }
    ctx.stroke();
    ctx.restore();
  }
  function draw() {
    var ratio = canvas.width / boardWidth();
    var ctx = canvas.getContext('2d');
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.fillStyle = background;
    ctx.fillRect(0, 0, canvas.width, canvas.height);
    var slide = slideOf(state.page);
    if (slide) {
      var fit = Math.min(canvas.width / slide.naturalWidth, canvas.height / slide.naturalHeight);
      var sw = slide.naturalWidth * fit;
      var sh = slide.naturalHeight * fit;
      ctx.drawImage(slide, (canvas.width - sw) / 2, (canvas.height - sh) / 2, sw, sh);
    }
    var page = pageOf(state.page);
    page.images.forEach(function (image) {
      if (!image.element) return;
      // Fitted in the board, at most its own size in the page's pixels.
      var scale = Math.min(canvas.width / image.element.naturalWidth, canvas.height / image.element.naturalHeight,
                           ratio);
      var w = image.element.naturalWidth * scale;
      var h = image.element.naturalHeight * scale;
      ctx.drawImage(image.element, (canvas.width - w) / 2, (canvas.height - h) / 2, w, h);
    });
    var layer = strokeLayer.getContext('2d');
    layer.setTransform(1, 0, 0, 1, 0, 0);
    layer.clearRect(0, 0, strokeLayer.width, strokeLayer.height);
    var strokes = page.strokes.concat(drawing ? [drawing] : []);
    strokes.forEach(function (stroke) {
      drawStroke(layer, stroke, ratio * (stroke.w > 0 ? boardWidth() / stroke.w : 1));
    });
    ctx.drawImage(strokeLayer, 0, 0);
    document.getElementById('page').textContent = String(state.page);
    document.getElementById('count').textContent = String(state.pageCount);
  }

  // A stroke record from a stroke text or object; null (logged) when it cannot be drawn.
  function readStroke(payload) {
    var s = payload;
    if (typeof payload === 'string') {
      try {
        s = JSON.parse(payload);
      } catch (e) {
        log('stroke is not JSON: ' + e.message);
        return null;
      }
    }
    if (!s || typeof s !== 'object' || !Array.isArray(s.points)) {
      log('stroke without points');
      return null;
    }
    var points = [];
    for (var i = 0; i < s.points.length; ++i) {
      var p = s.points[i];
      if (!Array.isArray(p) || !Number.isFinite(p[0]) || !Number.isFinite(p[1])) {
        log('stroke with an unreadable point');
        return null;
      }
      points.push([p[0], p[1]]);
    }
    var page = pageNumber(s.page) || state.page;
    if (slides && page > slides) {
      log('stroke for slide ' + page + ', which the document does not have');
      return null;
    }
    return {
      tool: TOOLS.indexOf(s.tool) >= 0 ? s.tool : 'pen',
      color: colour(s.color) || '#000000',
      width: Number.isFinite(s.width) && s.width > 0 ? s.width : 2,
      points: points,
      w: Number.isFinite(s.w) && s.w > 0 ? s.w : 0,
      page: page,
      id: typeof s.id === 'string' ? s.id : null,
    };
  }

  // ---- board operations: a clear, an added picture ---------------------------------------------------
  var boardPath = location.pathname;
  var OPERATIONS = ['clear', 'image'];
  function newId() {
    return Date.now().toString(36) + '-' + Math.random().toString(36).slice(2, 10);
  }
  function operationText(kind, fields) {
    var parts = ['doc=' + encodeURIComponent(boardPath)];
    Object.keys(fields).forEach(function (key) {
      parts.push(key + '=' + encodeURIComponent(String(fields[key])).replace(/'/g, '%27'));
    });
    return 'orvi-' + kind + '?' + parts.join('&');
  }
  // A board operation from its text; null (logged) when this board cannot take it.
  function readOperation(text) {
    var query = text.indexOf('?');
    var kind = query < 0 ? '' : text.slice('orvi-'.length, query);
    if (OPERATIONS.indexOf(kind) < 0) {
      log('board operation not understood: ' + text.slice(0, 80));
      return null;
    }
    var fields = new URLSearchParams(text.slice(query + 1));
    if (fields.get('doc') !== boardPath) {
      log('board operation for another document (' + fields.get('doc') + '): ignored');
      return null;
    }
    var page = pageNumber(fields.get('page'));
    var id = fields.get('id');
    if (!page || !id) {
      log('board operation without a page or an id: ' + text.slice(0, 80));
      return null;
    }
    if (slides && page > slides) {
      log('board operation for slide ' + page + ', which the document does not have');
      return null;
    }
    var url = fields.get('url');
    if (kind === 'image' && !/^https?:\/\//i.test(url || '')) {
      log('image address refused: ' + url);
      return null;
    }
    return {kind: kind, page: page, id: id, url: url};
  }
  // What a payload (a stroke, or a board operation) asks of the board; null (logged) when nothing.
  function readPayload(payload) {
    if (typeof payload === 'string' && payload.lastIndexOf('orvi-', 0) === 0) return readOperation(payload);
    var stroke = readStroke(payload);
    return stroke ? {kind: 'stroke', page: stroke.page, id: stroke.id, stroke: stroke} : null;
  }
  function addImage(number, url, id) {
    var image = {url: url, id: id, element: null};
    var element = new Image();
    element.onload = function () {
      image.element = element;
      if (state.page === number) draw();
    };
    element.onerror = function () { log('image not loaded: ' + url); };
    element.src = url;
    pageOf(number).images.push(image);
    return image;
  }
  // Does what `item` asks: a stroke unless its page holds it, an operation once. While the kept
  // list is drawn, `replay` collects what it added, so that a clear this board took from the room
  // before the list came takes those away too.
  function apply(item, replay) {
    var page = pageOf(item.page);
    var added = null;
    if (item.kind === 'stroke') {
      if (item.id !== null && page.strokes.some(function (s) { return s.id === item.id; })) return;
      page.strokes.push(added = item.stroke);
    } else if (state.taken[item.id]) {
      if (item.kind !== 'clear' || !replay) return;
      page.strokes = page.strokes.filter(function (s) { return replay.indexOf(s) < 0; });
      page.images = page.images.filter(function (i) { return replay.indexOf(i) < 0; });
    } else {
      state.taken[item.id] = true;
      if (item.kind === 'image') added = addImage(item.page, item.url, item.id);
      else state.pages[item.page] = {strokes: [], images: []};
    }
    if (added && replay) replay.push(added);
    if (item.page === state.page) draw();
  }

  // ---- what the service keeps for this board ---------------------------------------------------------
  // Each stroke and operation made here is posted to the service under the board's address (this
  // page's, without the room's own parameters) and, where the address has them, its room and
  // document ids; a page that loads draws, in order, what was kept before it came. A stroke with an
  // id is drawn once, however it came.
  var own = new URLSearchParams(location.search);
  own.delete('room_id');
  own.delete('document_id');
  var board = 'address=' + encodeURIComponent(boardPath + (String(own) ? '?' + own : '')) +
              '&room_id=' + encodeURIComponent(params.get('room_id') || '') +
              '&document_id=' + encodeURIComponent(params.get('document_id') || '');
  // One after another, so the service keeps them in the order they were made: a picture added
  // after a clear must not reach it first (a later board would clear the picture away).
  var keptInOrder = Promise.resolve();
  function keep(text) {
    ++state.keeping;
    keptInOrder = keptInOrder
      .then(function () { return fetch('/kiptu_cdn/hb/strokes?' + board, {method: 'POST', body: text}); })
      .catch(function (e) { log('stroke not kept: ' + e.message); })
      .then(function () { --state.keeping; });
  }
  // A stroke or operation made here: to the room ("pptPaint") and to the service.
  function share(text) {
    post({pptPaint: text});
    keep(text);
  }
  function drawKept() {
    fetch('/kiptu_cdn/hb/strokes?' + board, {cache: 'no-store'})
      .then(function (r) { return r.ok ? r.json() : []; })
      .then(function (list) {
        var replay = [];
        (Array.isArray(list) ? list : []).forEach(function (text) {
          var item = readPayload(text);
          if (item) apply(item, replay);
        });
        state.kept = true;
        draw();
      })
      .catch(function (e) { log('kept strokes not read: ' + e.message); });
  }

  // ---- the user's own strokes ------------------------------------------------------------------------
  var drawing = null;
  function pointOf(event) {
    var box = canvas.getBoundingClientRect();
    return [Math.round((event.clientX - box.left) * 10) / 10, Math.round((event.clientY - box.top) * 10) / 10];
  }
  canvas.addEventListener('pointerdown', function (event) {
    if (TOOLS.indexOf(state.tool) < 0) return;
    canvas.setPointerCapture(event.pointerId);
    drawing = {tool: state.tool, color: state.color, width: state.width, points: [pointOf(event)], w: boardWidth(),
               page: state.page, id: Date.now().toString(36) + '-' + Math.random().toString(36).slice(2, 10)};
    draw();
  });
  canvas.addEventListener('pointermove', function (event) {
    if (!drawing) return;
    var p = pointOf(event);
    if (drawing.tool === 'pen' || drawing.tool === 'eraser') drawing.points.push(p);
    else drawing.points[1] = p;
    draw();
  });
  function finish() {
    if (!drawing) return;
    var stroke = drawing;
    drawing = null;
    apply({kind: 'stroke', page: stroke.page, id: stroke.id, stroke: stroke});
    share(JSON.stringify(stroke));
  }
  canvas.addEventListener('pointerup', finish);
  canvas.addEventListener('pointercancel', finish);

  // ---- pages ---------------------------------------------------------------------------------------
  function report() {
    return {
      slide: state.page,
      step: state.step,
      stepCount: 1,
      lastSlideIndex: state.pageCount,
      firstSlideIndex: 1,
      nextSlideIndex: Math.min(state.page + 1, state.pageCount),
      previousSlideIndex: Math.max(state.page - 1, 1),
      id: document.body.dataset.document || 'whiteboard',
    };
  }
  function show(page, announce) {
    if (slides && page > slides) {
      log('the document has no slide ' + page);
      return false;
    }
    state.page = page;
    if (page > state.pageCount) state.pageCount = page;
    draw();
    if (announce) {
      post({pptChanged: report()});
      if (slides) {
        state.echoes.push(page);
        if (state.echoes.length > 32) state.echoes.shift();
      }
    }
    return true;
  }

  // ---- the functions the app calls -------------------------------------------------------------------
  function setTool(tool) {
    state.tool = tool;
    return true;
  }
  var api = {
    orviPrevious: function () { return show(Math.max(1, state.page - 1), true); },
    orviNext: function () { return show(Math.min(state.pageCount, state.page + 1), true); },
    orviJump: function (page, step) {
      var n = pageNumber(page);
      if (!n) return false;
      state.step = pageNumber(step) || 0;
      return show(n, true);
    },
    // A document reports where it is whenever it is told a page, the first one too, so that the
    // room learns its position and count as soon as it is ready. The room's answer to a report
    // (the position reported, told back) is shown but not reported again.
    orviPage: function (page) {
      var n = pageNumber(page);
      if (!n) {
        log('page not understood: ' + page);
        return false;
      }
      if (!slides) return show(n, false);
      var echo = state.echoes.indexOf(n);
      if (echo < 0) return show(n, true);
      state.echoes.splice(0, echo + 1);
      return show(n, false);
    },
    orviPageCount: function (count) {
      var n = pageNumber(count);
      if (!n) return false;
      state.pageCount = Math.max(n, state.page);
      draw();
      return true;
    },
    orviAction: function (payload) {
      var item = readPayload(payload);
      if (!item) return false;
      apply(item);
      return true;
    },
    orviPen: function () { return setTool('pen'); },
    orviLine: function () { return setTool('line'); },
    orviRect: function () { return setTool('rect'); },
    orviCircle: function () { return setTool('circle'); },
    orviEraser: function () { return setTool('eraser'); },
    orviWipe: function () { return setTool('eraser'); },
    orviClose: function () { return setTool('pointer'); },
    orviEdit: function () { return setTool('pointer'); },
    orviColor: function (text) {
      var c = colour(text);
      if (!c) {
        log('colour not understood: ' + text);
        return false;
      }
      state.color = c;
      return true;
    },
    orviLineWidth: function (width) {
      var w = Number(width);
      if (!Number.isFinite(w) || w <= 0) return false;
      state.width = w;
      return true;
    },
    orviFilp: function (value) {
      state.flip = Number(value) || 0;
      return true;
    },
    orviBack: function () {
      var removed = pageOf(state.page).strokes.pop();
      draw();
      return !!removed;
    },
    // Clears the page shown, for every member: the clear goes out as an operation.
    orviClear: function () {
      var id = newId();
      apply({kind: 'clear', page: state.page, id: id});
      share(operationText('clear', {page: state.page, id: id}));
      return true;
    },
    orviDelete: function () {
      var removed = pageOf(state.page).images.pop();
      draw();
      return !!removed;
    },
    orviAddImg: function (url) {
      if (typeof url !== 'string' || !/^https?:\/\//i.test(url)) {
        log('image address refused: ' + url);
        return false;
      }
      var id = newId();
      apply({kind: 'image', page: state.page, id: id, url: url});
      share(operationText('image', {page: state.page, id: id, url: url}));
      return true;
    },
    orviSaveSnap: function () {
      state.snapshot = JSON.stringify({page: state.page, pageCount: state.pageCount, pages: state.pages},
                                      function (key, value) { return key === 'element' ? undefined : value; });
      return true;
    },
    orviLoadSnap: function () {
      if (!state.snapshot) return false;
      var saved = JSON.parse(state.snapshot);
      state.pages = saved.pages;
      state.pageCount = saved.pageCount;
      Object.keys(state.pages).forEach(function (key) {
        var images = state.pages[key].images;
        state.pages[key].images = [];
        images.forEach(function (image) { addImage(Number(key), image.url, image.id); });
      });
      return show(saved.page, false);
    },
    orviWinResize: function (width, height) {
      layout();
      return Number.isFinite(width) && Number.isFinite(height);
    },
    orviClicker: function () {
      log('the whiteboard holds no answer card');
      return false;
    },
    // What the page shows, for the app's checks: also where the page's last stroke passes (its
    // middle point, in the page's viewport) and its colour.
    orviState: function () {
      var page = pageOf(state.page);
      var last = page.strokes[page.strokes.length - 1];
      var at = null;
      if (last && last.points.length) {
        var p = last.points[Math.floor(last.points.length / 2)];
        var scale = last.w > 0 ? boardWidth() / last.w : 1;
        var box = canvas.getBoundingClientRect();
        at = [box.left + p[0] * scale, box.top + p[1] * scale];
      }
      return {
        strokeAt: at,
        strokeColor: last ? last.color : null,
        page: state.page,
        pageCount: state.pageCount,
        step: state.step,
        strokes: page.strokes.length,
        images: page.images.length,
        imagesShown: page.images.filter(function (i) { return i.element !== null; }).length,
        tool: state.tool,
        color: state.color,
        width: state.width,
        prepared: state.prepared,
        kept: state.kept,
        keeping: state.keeping,
        slide: slideOf(state.page) ? slideBase + state.page + '.svg' : null,
      };
    },
  };
  Object.keys(api).forEach(function (name) { window[name] = api[name]; });

  window.addEventListener('error', function (event) { log('script error: ' + event.message); });
  window.addEventListener('resize', layout);
  window.addEventListener('load', function () {
    layout();
    state.prepared = true;
    post({pptChanged: 'loadingEnd'});
    post({orviPrepared: '1'});
    drawKept();
  });
})();
