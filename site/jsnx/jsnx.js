/*
 * The console's script library: the page object jsnx, the module loader _import, form posting
 * through Form.submit and the tabs of a console window page. Kept in ASCII (Chinese as \u
 * escapes) because the pages load it without a charset.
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

// Every console page and pop-up can show messages, whether it imports the box or not.
_import("kobix.Zavio.MessageBox");
