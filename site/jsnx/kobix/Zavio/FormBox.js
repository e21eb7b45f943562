/*
 * A small box over a console page that holds a form or a piece of HTML and a row of buttons:
 * FormBox.open(title, content, buttons), FormBox.close(), FormBox.field(name), FormBox.form(id).
 * The pages of the members, orders and handset models ask their questions and show their details
 * in it; FormBox.create(options) makes a box of another size, place or element id for pages whose
 * scripts and tests name their own (the partner and section pages). ASCII only.
 */
if (!window.FormBox) window.FormBox = (function () {
    // options: id (the box element's id), bodyId (its body's, when the page names it), position
    // ("fixed" or "absolute"), top (a CSS length), width (pixels), scroll (the body scrolls past
    // 420px), clipTitle (the title kept to one line), buttonGap (a CSS margin between buttons) and
    // focus (the first field takes the focus).
    function Box(options) {
        this.options = options;
        this.parts = null;
    }

    // content is an element or HTML text; buttons are [label, action] pairs, and an action that
    // returns false keeps the box open. One box is open at a time; a new one replaces it.
    Box.prototype.open = function (title, content, buttons) {
        var options = this.options;
        this.close();
        var veil = document.createElement("div");
        veil.style.cssText = "position:fixed;left:0;top:0;width:100%;height:100%;z-index:9000;" +
            "background-color:#404858;opacity:0.25";
        var box = document.createElement("div");
        box.id = options.id;
        box.style.cssText = "position:" + options.position + ";left:50%;top:" + options.top + ";width:" +
            options.width + "px;margin-left:-" + options.width / 2 + "px;z-index:9001;" +
            "background-color:#F4F6FA;border:1px solid #000000;font-size:12px";
        var head = document.createElement("div");
        head.style.cssText = "height:22px;line-height:22px;padding:0 6px;background-color:#A2ADC4;" +
            "border-bottom:1px solid #000000;font-weight:bold" +
            (options.clipTitle ? ";overflow:hidden;white-space:nowrap" : "");
        head.appendChild(document.createTextNode(title));
        var body = document.createElement("div");
        if (options.bodyId) body.id = options.bodyId;
        body.style.cssText = "padding:10px" + (options.scroll ? ";max-height:420px;overflow:auto" : "");
        if (typeof content == "string") {
            body.innerHTML = content;
        } else if (content) {
            body.appendChild(content);
        }
        box.appendChild(head);
        box.appendChild(body);
        if (buttons && buttons.length) {
            var foot = document.createElement("div");
            foot.style.cssText = "padding:0 0 10px 0;text-align:center";
            var self = this;
            for (var i = 0; i < buttons.length; i++) {
                var button = document.createElement("input");
                button.type = "button";
                button.className = "btn";
                button.value = buttons[i][0];
                if (options.buttonGap) button.style.margin = options.buttonGap;
                button.onclick = (function (action) {
                    return function () {
                        if (action && action() === false) return;
                        self.close();
                    };
                })(buttons[i][1]);
                foot.appendChild(button);
            }
            box.appendChild(foot);
        }
        document.body.appendChild(veil);
        document.body.appendChild(box);
        this.parts = { veil: veil, box: box, body: body };
        if (options.focus) {
            var first = body.querySelector("input[type=text],textarea,select");
            if (first) try { first.focus(); } catch (e) { }
        }
        return body;
    };

    Box.prototype.close = function () {
        if (!this.parts) return;
        this.parts.veil.parentNode.removeChild(this.parts.veil);
        this.parts.box.parentNode.removeChild(this.parts.box);
        this.parts = null;
    };

    // The box's control of that name, or null.
    Box.prototype.field = function (name) {
        if (!this.parts) return null;
        var found = this.parts.body.querySelectorAll("[name]");
        for (var i = 0; i < found.length; i++) {
            if (found[i].getAttribute("name") == name) return found[i];
        }
        return null;
    };

    // The box's form of that id, null when the content brought none (a refusal instead).
    Box.prototype.form = function (id) {
        if (!this.parts) return null;
        var forms = this.parts.body.getElementsByTagName("form");
        for (var i = 0; i < forms.length; i++) {
            if (forms[i].id == id) return forms[i];
        }
        return null;
    };

    var formBox = new Box({
        id: "jsnx_formbox", position: "fixed", top: "12%", width: 380,
        scroll: true, clipTitle: true, buttonGap: "0 4px", focus: true
    });

    formBox.create = function (options) {
        return new Box(options);
    };

    // A table of labelled controls: rows of [label, control element].
    formBox.table = function (rows) {
        var table = document.createElement("table");
        table.style.cssText = "width:100%;border-collapse:collapse";
        for (var i = 0; i < rows.length; i++) {
            var row = table.insertRow(-1);
            row.className = "winT1";
            var label = row.insertCell(-1);
            label.style.cssText = "width:70px;padding:3px;white-space:nowrap";
            label.appendChild(document.createTextNode(rows[i][0]));
            var cell = row.insertCell(-1);
            cell.style.padding = "3px";
            cell.appendChild(rows[i][1]);
        }
        return table;
    };

    // A control: a text box, a text area, or a select of [value, label] options.
    formBox.input = function (name, value) {
        var input = document.createElement("input");
        input.type = "text";
        input.name = name;
        input.className = "txt";
        input.value = value == null ? "" : String(value);
        input.style.width = "240px";
        return input;
    };

    formBox.area = function (name) {
        var area = document.createElement("textarea");
        area.name = name;
        area.className = "area";
        area.rows = 6;
        area.style.width = "240px";
        return area;
    };

    formBox.select = function (name, options) {
        var select = document.createElement("select");
        select.name = name;
        select.className = "sel";
        for (var i = 0; i < options.length; i++) {
            var option = document.createElement("option");
            option.value = options[i][0];
            option.appendChild(document.createTextNode(options[i][1]));
            select.appendChild(option);
        }
        return select;
    };

    return formBox;
})();
