/*
 * The section forms' helpers, shared by the section page and the section editor: the category
 * and feature switches, the link pickers (Kernel), the small-icon picker and picture preview
 * (ImageBox), the template manager's window, and the small box they draw in. The pages load
 * kobix.Zavio.FormBox before it. ASCII only.
 */

// The section forms' box; its element id is the one the section scripts look for.
var StapleBox = FormBox.create({ id: "staple_box", position: "fixed", top: "15%", width: 360 });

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
