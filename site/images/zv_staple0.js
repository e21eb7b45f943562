/*
 * The section forms' helpers, shared by the section page and the section editor: the category
 * and feature switches, the link pickers (Kernel), the small-icon picker and picture preview
 * (ImageBox), the template manager's window, and the small box they draw in. ASCII only.
 */

// A box over the page with a title, its content and its buttons ([label, action] pairs; an
// action that returns false keeps the box open). Only one is open at a time.
var StapleBox = {
    parts: null,

    open: function (title, content, buttons) {
        this.close();
        var veil = document.createElement("div");
        veil.style.cssText = "position:fixed;left:0;top:0;width:100%;height:100%;z-index:9000;" +
            "background-color:#404858;opacity:0.25";
        var box = document.createElement("div");
        box.id = "staple_box";
        box.style.cssText = "position:fixed;left:50%;top:15%;width:360px;margin-left:-180px;z-index:9001;" +
            "background-color:#F4F6FA;border:1px solid #000000;font-size:12px";
        var head = document.createElement("div");
        head.style.cssText = "height:22px;line-height:22px;padding:0 6px;background-color:#A2ADC4;" +
            "border-bottom:1px solid #000000;font-weight:bold";
        head.appendChild(document.createTextNode(title));
        var body = document.createElement("div");
        body.style.cssText = "padding:10px";
        body.appendChild(content);
        var foot = document.createElement("div");
        foot.style.cssText = "padding:0 0 10px 0;text-align:center";
        var self = this;
        for (var i = 0; i < buttons.length; i++) {
            var button = document.createElement("input");
            button.type = "button";
            button.className = "btn";
            button.value = buttons[i][0];
            button.onclick = (function (action) {
                return function () {
                    if (action && action() === false) return;
                    self.close();
                };
            })(buttons[i][1]);
            foot.appendChild(button);
        }
        box.appendChild(head);
        box.appendChild(body);
        box.appendChild(foot);
        document.body.appendChild(veil);
        document.body.appendChild(box);
        this.parts = { veil: veil, box: box };
        return box;
    },

    close: function () {
        if (!this.parts) return;
        this.parts.veil.parentNode.removeChild(this.parts.veil);
        this.parts.box.parentNode.removeChild(this.parts.box);
        this.parts = null;
    }
};

function stapleShow(element, shown) {
    if (element) element.style.display = shown ? "" : "none";
}

// The selects beside a category select: the link pickers for a link (1), the mapped section for
// a mapping (2).
function chkCategory(select, parentName, childName, mappingName) {
    var form = select.form;
    var kind = parseInt(select.value, 10);
    var parent = form.elements[parentName];
    var child = form.elements[childName];
    stapleShow(parent, kind == 1);
    stapleShow(child, kind == 1);
    if (mappingName) stapleShow(form.elements[mappingName], kind == 2);
    if (kind == 1 && child && parent && child.options.length == 0) Kernel.setLink(form, childName, parent.value);
}

// A feature's checkbox enables the fields that belong to it.
function chkModule(box) {
    for (var i = 1; i < arguments.length; i++) {
        if (arguments[i]) arguments[i].disabled = !box.checked;
    }
}

// The link pickers: a kind of link (0 the site's own pages, 1 a section), then the address put
// into the field that had the focus last (the form's text when none had).
var Kernel = {
    lockLink: null,
    linkForm: null,
    pages: [
        ["index.asp", "\u7f51\u7ad9\u9996\u9875"],
        ["register.asp", "\u7528\u6237\u6ce8\u518c"],
        ["login.asp", "\u7528\u6237\u767b\u5f55"],
        ["msgbox.asp", "\u7ad9\u5185\u77ed\u4fe1"],
        ["marker.asp", "\u6211\u7684\u4e66\u7b7e"]
    ],

    setLink: function (form, childName, kind) {
        var child = form.elements[childName];
        if (!child) return;
        this.linkForm = form;
        child.options.length = 0;
        child.options.add(new Option("\u9009\u62e9\u8fde\u63a5", ""));
        if (parseInt(kind, 10) == 1) {
            var items = jsnx.Staple ? jsnx.Staple.ordered() : [];
            for (var i = 0; i < items.length; i++) {
                child.options.add(new Option(jsnx.Staple.indent(items[i]) + items[i].Title,
                    "staple.asp?StapleId=" + items[i].SeqId));
            }
        } else {
            for (var p = 0; p < this.pages.length; p++) child.options.add(new Option(this.pages[p][1], this.pages[p][0]));
        }
    },

    putLink: function (value) {
        if (!value) return;
        var field = this.lockLink;
        if (!field && this.linkForm) field = this.linkForm.elements["Content"];
        if (field) field.value = value;
    }
};

// The small icons images/list0.gif to images/list<N>.gif and the preview of a picture.
var ImageBox = {
    filter: function (img, on) {
        img.style.opacity = on ? "0.6" : "";
    },

    list: function (formId, count, kind, current) {
        var form = document.getElementById(formId);
        if (!form) return;
        count = parseInt(count, 10) || 0;
        var content = document.createElement("div");
        for (var n = 0; n <= count; n++) {
            var img = document.createElement("img");
            img.src = "images/list" + n + ".gif";
            img.id = "staple_list_" + n;
            img.style.cssText = "margin:4px;cursor:pointer;border:1px solid " + (n == current ? "#C0392B" : "#F4F6FA");
            img.onclick = (function (number) {
                return function () {
                    form.elements["List"].value = number;
                    var shown = document.getElementById("ListShow") || form.ListShow;
                    if (shown) shown.src = "images/list" + number + ".gif";
                    StapleBox.close();
                };
            })(n);
            content.appendChild(img);
        }
        StapleBox.open("\u9009\u62e9\u680f\u76ee\u5c0f\u56fe\u6807", content, [["\u5173\u95ed", null]]);
    },

    show: function (src) {
        var content = document.createElement("div");
        content.style.textAlign = "center";
        var img = document.createElement("img");
        img.src = src;
        img.style.maxWidth = "330px";
        content.appendChild(img);
        StapleBox.open("\u9884\u89c8", content, [["\u5173\u95ed", null]]);
    }
};
