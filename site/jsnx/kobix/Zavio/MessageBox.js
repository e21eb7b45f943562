/*
 * The console's message box: a hint or a warning drawn as a modal box inside the page, with
 * MsgBox.show(kind, text), MsgBox.setTitle(text) and MsgBox.doAccept(function, once), and a question
 * with MsgBox.ask(text, yes) whose second button declines it. ASCII only.
 */
if (!window.MsgBox) (function () {
    window.MSG_HINT = 0;
    window.MSG_WARNING = 1;

    var title = "";
    var handlers = [];
    var parts = null;
    var waiting = null;
    var open = false;
    var asking = null;

    function style(element, css) {
        element.style.cssText = css;
        return element;
    }

    function element(tag, css) {
        return style(document.createElement(tag), css || "");
    }

    function shownTitle() {
        if (title) return title;
        if (window.jsnx && jsnx.Caption) return String(jsnx.Caption);
        return document.title || "";
    }

    // Built once per page: a veil over the page that takes every click, and the box above it.
    function build() {
        var veil = element("div",
            "position:fixed;left:0;top:0;width:100%;height:100%;z-index:10000;" +
            "background-color:#404858;opacity:0.25;display:none");
        veil.id = "jsnx_msgbox_veil";
        var box = element("div",
            "position:fixed;left:50%;top:30%;width:320px;margin-left:-160px;z-index:10001;" +
            "background-color:#F4F6FA;border:1px solid #000000;font-size:12px;" +
            "font-family:Arial,sans-serif;color:#000000;text-align:left;display:none");
        box.id = "jsnx_msgbox";
        var head = element("div",
            "height:22px;line-height:22px;padding:0 6px;background-color:#A2ADC4;" +
            "border-bottom:1px solid #000000;font-weight:bold;overflow:hidden;white-space:nowrap");
        head.id = "jsnx_msgbox_title";
        var body = element("div", "padding:14px 12px 10px 12px;overflow:hidden");
        var icon = element("div",
            "float:left;width:28px;height:28px;line-height:28px;border-radius:14px;" +
            "text-align:center;font-size:18px;font-weight:bold;color:#FFFFFF");
        var text = element("div",
            "margin-left:40px;min-height:28px;line-height:18px;padding-top:5px;" +
            "white-space:pre-wrap;word-wrap:break-word");
        text.id = "jsnx_msgbox_text";
        body.appendChild(icon);
        body.appendChild(text);
        var foot = element("div", "padding:4px 0 10px 0;text-align:center");
        var ok = element("input", "width:72px");
        ok.type = "button";
        ok.id = "jsnx_msgbox_ok";
        ok.className = "btn";
        ok.value = "\u786e\u5b9a";
        ok.onclick = function () { MsgBox.accept(); };
        foot.appendChild(ok);
        var no = element("input", "width:72px;display:none");
        no.type = "button";
        no.id = "jsnx_msgbox_cancel";
        no.className = "btn";
        no.value = "\u53d6\u6d88";
        no.onclick = function () { MsgBox.cancel(); };
        foot.appendChild(no);
        box.appendChild(head);
        box.appendChild(body);
        box.appendChild(foot);
        document.body.appendChild(veil);
        document.body.appendChild(box);
        document.addEventListener("keydown", function (e) {
            if (open && (e.keyCode == 27 || e.key == "Escape")) {
                if (asking) MsgBox.cancel(); else MsgBox.accept();
            }
        }, false);
        parts = { veil: veil, box: box, head: head, icon: icon, text: text, ok: ok, no: no };
    }

    function draw(kind, text) {
        if (!parts) build();
        var warning = kind == MSG_WARNING;
        parts.box.setAttribute("kind", warning ? "warning" : "hint");
        parts.icon.style.backgroundColor = warning ? "#D9822B" : "#4A6FB0";
        parts.icon.innerHTML = warning ? "!" : "i";
        parts.head.innerHTML = "";
        parts.head.appendChild(document.createTextNode(shownTitle()));
        parts.text.innerHTML = "";
        parts.text.appendChild(document.createTextNode(text));
        parts.no.style.display = asking ? "" : "none";
        parts.veil.style.display = "block";
        parts.box.style.display = "block";
        try { parts.ok.focus(); } catch (e) { }
    }

    function drawWaiting() {
        if (!waiting) return;
        var message = waiting;
        waiting = null;
        draw(message.kind, message.text);
    }

    window.MsgBox = {
        // Shows the text as a hint (MSG_HINT) or a warning (MSG_WARNING); a message asked for
        // before the page has a body is drawn as soon as it has one.
        show: function (kind, text) {
            kind = kind == MSG_WARNING ? MSG_WARNING : MSG_HINT;
            text = text == null ? "" : String(text);
            open = true;
            asking = null;
            if (!document.body) {
                if (!waiting) document.addEventListener("DOMContentLoaded", drawWaiting, false);
                waiting = { kind: kind, text: text };
                return;
            }
            draw(kind, text);
        },

        setTitle: function (text) {
            title = text == null ? "" : String(text);
            if (parts) {
                parts.head.innerHTML = "";
                parts.head.appendChild(document.createTextNode(shownTitle()));
            }
        },

        // Runs fn when the user accepts the message. With once true it runs on the next
        // acceptance only (at once when no message is open); otherwise on every acceptance.
        doAccept: function (fn, once) {
            if (typeof fn != "function") return;
            if (once && !open) {
                fn();
                return;
            }
            handlers.push({ fn: fn, once: !!once });
        },

        // Asks the question; yes runs when the administrator accepts it, nothing when he declines.
        ask: function (text, yes) {
            text = text == null ? "" : String(text);
            open = true;
            asking = typeof yes == "function" ? yes : function () { };
            if (!document.body) {
                if (!waiting) document.addEventListener("DOMContentLoaded", drawWaiting, false);
                waiting = { kind: MSG_WARNING, text: text };
                return;
            }
            draw(MSG_WARNING, text);
        },

        // The question's second button, or Escape while asking: the box closes, nothing runs.
        cancel: function () {
            if (!open || !asking) return;
            open = false;
            asking = null;
            waiting = null;
            if (parts) {
                parts.veil.style.display = "none";
                parts.box.style.display = "none";
            }
        },

        // The box's button, Enter on it, or Escape.
        accept: function () {
            if (!open) return;
            open = false;
            waiting = null;
            var yes = asking;
            asking = null;
            if (parts) {
                parts.veil.style.display = "none";
                parts.box.style.display = "none";
            }
            if (yes) {
                yes();
                return;
            }
            var run = handlers;
            handlers = [];
            for (var i = 0; i < run.length; i++) {
                if (!run[i].once) handlers.push(run[i]);
            }
            for (var j = 0; j < run.length; j++) run[j].fn();
        },

        isOpen: function () {
            return open;
        }
    };
})();
