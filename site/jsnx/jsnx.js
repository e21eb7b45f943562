/*
 * The console's script library: the page object jsnx, the module loader _import, form posting
 * through Form.submit, the tabs of a console window page, requests to the page's class and the
 * list protocol of the console's lists. Kept in ASCII (Chinese as \u escapes) because the pages
 * load it without a charset.
 */

// The page variables; each console page sets Caption (the product name) and its own values.
var jsnx = {
    Caption: "",
    Option: 0,
    ScriptName: "",
    Tabs: [],
    Base: "",
    Modules: {}
};

// Modules live beside this file, so pages in other folders ("../jsnx/jsnx.js") find them too.
(function () {
    var scripts = document.getElementsByTagName("script");
    var self = document.currentScript || scripts[scripts.length - 1];
    var src = self && self.src ? self.src : "";
    jsnx.Base = src ? src.replace(/[?#].*$/, "").replace(/[^\/]*$/, "") : "jsnx/";
})();

// Loads the module of a dotted name ("a.b.C" is <library folder>/a/b/C.js) once. While the page
// is still being parsed the script element is written into the document, so the module runs
// before the page's next script and before window.onload; later it is appended to the head.
function _import(name) {
    name = String(name);
    if (!/^[A-Za-z_$][\w$]*(\.[A-Za-z_$][\w$]*)*$/.test(name)) {
        throw new Error("_import: not a module name: " + name);
    }
    if (jsnx.Modules[name]) return;
    jsnx.Modules[name] = true;
    var src = jsnx.Base + name.split(".").join("/") + ".js";
    if (document.readyState == "loading") {
        document.write('<script language="javascript" src="' + src + '"></' + 'script>');
    } else {
        var script = document.createElement("script");
        script.src = src;
        (document.getElementsByTagName("head")[0] || document.documentElement).appendChild(script);
    }
}

var Form = {
    // Sends the form of a button (or the form itself) to the form's own target. A form aimed at
    // the hidden frame "console" gets that frame when the page has none, and its "SubmitButton"
    // stays disabled until the answer page enables it again. Returns false for onclick use.
    submit: function (element) {
        var form = Form.of(element);
        if (!form) return false;
        var frame = form.getAttribute("target") == "console" ? Form.frame(form.ownerDocument) : null;
        var button = form.elements["SubmitButton"];
        if (button && !button.tagName) button = button[0];
        // A form that leaves the page may disable the clicked button instead; in the hidden frame
        // only "SubmitButton" is enabled again by the answer.
        if (!button && !frame && element && element.form == form) button = element;
        if (button) button.disabled = true;
        if (frame) Form.watch(frame, button);
        HTMLFormElement.prototype.submit.call(form);
        return false;
    },

    of: function (element) {
        if (!element) return null;
        if (element.tagName == "FORM") return element;
        return element.form || null;
    },

    // The page's hidden frame "console", made (invisible) when the page has none.
    frame: function (doc) {
        var named = doc.getElementsByName("console");
        for (var i = 0; i < named.length; i++) {
            if (named[i].tagName == "IFRAME") return named[i];
        }
        var frame = doc.createElement("iframe");
        frame.id = "console";
        frame.name = "console";
        frame.setAttribute("frameborder", "0");
        frame.setAttribute("scrolling", "no");
        frame.style.cssText = "position:absolute;left:0;top:0;width:0;height:0;border:0;visibility:hidden";
        (doc.body || doc.documentElement).appendChild(frame);
        return frame;
    },

    // An answer page defines myload and reports by itself. Anything else that arrives in the
    // frame (an error page, a one-line refusal) is shown as a warning and the button given back,
    // so that the form is never left disabled without a word.
    watch: function (frame, button) {
        frame.jsnxButton = button;
        frame.jsnxPending = true;
        if (frame.jsnxWatched) return;
        frame.jsnxWatched = true;
        frame.addEventListener("load", function () {
            if (!frame.jsnxPending) return;
            frame.jsnxPending = false;
            var text = "";
            try {
                var win = frame.contentWindow;
                if (typeof win.myload == "function") return;
                var body = win.document.body;
                text = body ? (body.innerText || body.textContent || "") : "";
            } catch (e) {
                text = "";
            }
            text = text.replace(/^\s+|\s+$/g, "");
            if (text.length > 200) text = text.substring(0, 200) + "...";
            if (frame.jsnxButton) frame.jsnxButton.disabled = false;
            MsgBox.show(MSG_WARNING, text || "\u670d\u52a1\u5668\u6ca1\u6709\u8fd4\u56de\u5e94\u7b54\u9875\u9762");
        }, false);
    }
};

// The rows "child_0", "child_1", ... of a console window page, in order.
jsnx.panels = function () {
    var rows = [];
    for (var row; (row = document.getElementById("child_" + rows.length)); ) rows.push(row);
    return rows;
};

// Shows panel n (the first one when there is no such panel) and marks its tab.
jsnx.showTab = function (n) {
    var rows = jsnx.panels();
    if (!rows.length) return;
    n = parseInt(n, 10);
    if (!(n >= 0 && n < rows.length)) n = 0;
    for (var i = 0; i < rows.length; i++) rows[i].style.display = i == n ? "" : "none";
    jsnx.Option = n;
    var strip = document.getElementById("jsnx_tabs");
    if (strip) {
        for (var t = 0; t < strip.childNodes.length; t++) {
            strip.childNodes[t].className = t == n ? "jsnxTab jsnxTabOn" : "jsnxTab";
        }
    }
};

// The nearest enclosing element of a tag name.
jsnx.closest = function (node, tag) {
    while (node && node.tagName != tag) node = node.parentNode;
    return node;
};

// The table row before a row.
jsnx.previousRow = function (row) {
    var node = row ? row.previousSibling : null;
    while (node && node.tagName != "TR") node = node.previousSibling;
    return node;
};

// Draws the window caption and one tab per panel into the band above the panels, then opens
// the panel that the page named in jsnx.Option.
jsnx.drawWindow = function () {
    var rows = jsnx.panels();
    if (!rows.length) return;
    var panelCell = jsnx.closest(jsnx.closest(rows[0], "TABLE"), "TD");
    var bandRow = jsnx.previousRow(jsnx.closest(panelCell, "TR"));
    var band = bandRow ? bandRow.cells[0] : null;
    if (band && !document.getElementById("jsnx_tabs") && /^[\s\u00a0]*$/.test(band.innerText || band.textContent)) {
        var strip = document.createElement("div");
        strip.id = "jsnx_tabs";
        strip.className = "jsnxTabs";
        for (var i = 0; i < rows.length; i++) {
            var tab = document.createElement("span");
            tab.className = "jsnxTab";
            tab.appendChild(document.createTextNode(jsnx.Tabs[i] ? String(jsnx.Tabs[i]) : String(i + 1)));
            tab.onclick = (function (n) {
                return function () { jsnx.showTab(n); };
            })(i);
            strip.appendChild(tab);
        }
        band.innerHTML = "";
        band.appendChild(strip);
    }
    var titleRow = jsnx.previousRow(jsnx.closest(jsnx.closest(band, "TABLE"), "TR"));
    if (titleRow && titleRow.cells.length && !document.getElementById("jsnx_caption")) {
        var caption = document.createElement("span");
        caption.id = "jsnx_caption";
        caption.className = "jsnxCaption";
        caption.appendChild(document.createTextNode(document.title || jsnx.Caption));
        titleRow.cells[0].insertBefore(caption, titleRow.cells[0].firstChild);
    }
    jsnx.showTab(jsnx.Option);
};

document.addEventListener("DOMContentLoaded", jsnx.drawWindow, false);

// The fields of a request as "a=1&b=2", each name and value percent-encoded in UTF-8.
jsnx.encode = function (fields) {
    var pairs = [];
    for (var name in fields) {
        if (!Object.prototype.hasOwnProperty.call(fields, name) || fields[name] == null) continue;
        pairs.push(encodeURIComponent(name) + "=" + encodeURIComponent(String(fields[name])));
    }
    return pairs.join("&");
};

// A request of the page to its class: a GET of the address, or a POST of the fields
// url-encoded. done gets the answer's text; a failed request is shown as a warning and done is
// not called.
jsnx.request = function (method, address, fields, done) {
    var xhr = new XMLHttpRequest();
    xhr.open(method, address, true);
    if (method == "POST") xhr.setRequestHeader("Content-Type", "application/x-www-form-urlencoded; charset=UTF-8");
    xhr.onreadystatechange = function () {
        if (xhr.readyState != 4) return;
        if (xhr.status == 200) {
            if (done) done(xhr.responseText);
        } else {
            // "The server could not answer" and the status.
            MsgBox.show(MSG_WARNING, "\u670d\u52a1\u5668\u672a\u80fd\u5e94\u7b54 (" + (xhr.status || "-") + ")");
        }
    };
    xhr.send(method == "POST" ? jsnx.encode(fields || {}) : null);
};

// The page's own address without its query: the class that the page's requests go to.
jsnx.self = function () {
    return window.location.pathname.replace(/^.*\//, "");
};

/*
 * The list protocol. A class's page holds the empty cell "_list_"; its client object, made with
 * new jsnx.List(...), fetches a page of the list as an HTML fragment (GET Handle=list with Page,
 * Keyword and the class's own parameters from params()) and puts it into the cell. The fragment's
 * pager and toolbar call doPage, doSort, query, removeAll and the class's batch functions; its
 * rows' management selects call control(select, key).
 */
jsnx.List = function (options) {
    options = options || {};
    this.url = options.url || jsnx.self();
    this.handle = options.handle || "list";
    this.cell = options.cell || "_list_";
    this.key = options.key || "SeqId";
    this.page = 1;
    this.keyword = "";
    this.sort = 0;
    this.sortType = 0;
    this.ticket = 0;
};

jsnx.List.prototype = {
    // The class's filters and order as query parameters; the classes replace it.
    params: function () {
        return {};
    },

    // The list's address for page n.
    address: function (n) {
        var fields = { Handle: this.handle, Page: n, Keyword: this.keyword };
        var own = this.params() || {};
        for (var name in own) {
            if (Object.prototype.hasOwnProperty.call(own, name)) fields[name] = own[name];
        }
        return this.url + "?" + jsnx.encode(fields);
    },

    // Fetches page n (a page that is not a number is the first) into the list's cell. Only the
    // answer to the latest request is shown.
    doPage: function (n) {
        n = parseInt(n, 10);
        if (!(n >= 1)) n = 1;
        var self = this;
        var ticket = ++this.ticket;
        jsnx.request("GET", this.address(n), null, function (text) {
            if (ticket != self.ticket) return;
            var cell = document.getElementById(self.cell);
            if (!cell) return;
            cell.innerHTML = text;
            self.page = n;
            self.loaded(cell);
        });
    },

    // Called after a page was put into the cell.
    loaded: function (cell) {
    },

    reload: function () {
        this.doPage(this.page);
    },

    // Orders by column n; the same column again turns the order round.
    doSort: function (n) {
        if (this.sort == n) {
            this.sortType = this.sortType ? 0 : 1;
        } else {
            this.sort = n;
            this.sortType = 0;
        }
        this.doPage(1);
    },

    // Searches for the keyword of the form's box from the first page on.
    query: function (form) {
        var box = form && form.elements ? form.elements["Keyword"] : null;
        if (box && !box.tagName && box.length) box = box[0];
        this.keyword = box ? box.value : "";
        this.doPage(1);
    },

    // The keys of the ticked rows, joined by ",".
    selected: function (form) {
        var root = form || document.getElementById(this.cell);
        var boxes = root ? root.getElementsByTagName("input") : [];
        var keys = [];
        for (var i = 0; i < boxes.length; i++) {
            if (boxes[i].type == "checkbox" && boxes[i].name == this.key && boxes[i].checked) keys.push(boxes[i].value);
        }
        return keys.join(",");
    },

    // Posts an action to the class; "OK" runs done, any other answer is shown as a warning.
    post: function (handle, fields, done) {
        jsnx.request("POST", this.url + "?Handle=" + encodeURIComponent(handle), fields, function (text) {
            if (text == "OK") {
                if (done) done();
            } else {
                MsgBox.show(MSG_WARNING, text);
            }
        });
    },

    // A batch action on the ticked rows, their keys posted as the field named by the list's
    // key; with a question, only once the administrator confirms it. The list is fetched again
    // after "OK".
    batch: function (form, handle, fields, question) {
        var keys = this.selected(form);
        if (!keys) {
            // "Please tick the rows first".
            MsgBox.show(MSG_WARNING, "\u8bf7\u5148\u9009\u62e9\u8981\u64cd\u4f5c\u7684\u8bb0\u5f55");
            return;
        }
        var self = this;
        var all = {};
        for (var name in fields || {}) all[name] = fields[name];
        all[this.key] = keys;
        var run = function () {
            self.post(handle, all, function () { self.reload(); });
        };
        if (question) {
            MsgBox.ask(question, run);
        } else {
            run();
        }
    },

    removeAll: function (form) {
        // "Delete the ticked rows?"
        this.batch(form, "remove", {}, "\u786e\u5b9a\u8981\u5220\u9664\u9009\u4e2d\u7684\u8bb0\u5f55\u5417\uff1f");
    },

    // The management select of a row; the classes replace it. The select returns to "管理".
    control: function (select, key) {
        if (select) select.value = "0";
    }
};

// Ticks or clears every checkbox of the box's form.
function chkAll(box) {
    var form = box.form;
    if (!form) return;
    var boxes = form.getElementsByTagName("input");
    for (var i = 0; i < boxes.length; i++) {
        if (boxes[i].type == "checkbox" && boxes[i] != box && !boxes[i].disabled) boxes[i].checked = box.checked;
    }
}

// The front site's page of an address, opened in a window of a handset's size.
jsnx.Simulator = {
    open: function (address) {
        return window.open(address, "jsnx_simulator", "width=260,height=480,scrollbars=yes,resizable=yes");
    }
};

// The template manager, which the template selects of the section, content and settings forms
// open: a window of its own, so that the form being filled in stays as it is. The manager's page
// lies beside the folder of this library.
function callTemplet() {
    return window.open(jsnx.Base + "../admin_templet.asp", "zv_templet", "width=760,height=560,scrollbars=yes,resizable=yes");
}

// Every console page and pop-up can show messages, whether it imports the box or not.
_import("kobix.Zavio.MessageBox");
