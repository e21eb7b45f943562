/*
 * The content forms' helpers (section page, content page, edit window): the attachment's source
 * (a local file, a remote address or the media library) with the JAD and preview fields it
 * allows, the cursor position in the text, and the editor (preview, media picker, image and
 * link tags). ASCII only.
 */

// The fields of each attachment source, by the number of its radio button.
var attachFields = [["Attach0", "JAD0", "PRE0"], ["Attach1", "JAD1", "PRE1"], ["Attach2"]];

// The chosen source's first field is enabled and every other source's fields are disabled; its
// JAD and preview fields follow what its first field holds.
function useAttach(form, chosen) {
    for (var n = 0; n < attachFields.length; n++) {
        for (var f = 0; f < attachFields[n].length; f++) {
            var field = form.elements[attachFields[n][f]];
            if (field) field.disabled = n != chosen || f > 0;
        }
    }
    var first = form.elements[attachFields[chosen][0]];
    if (first && chosen < 2) chkAttach(first, chosen);
}

// Choosing the media library with no item named yet opens the picker for one.
function setAttach(radio) {
    var chosen = parseInt(radio.value, 10);
    useAttach(radio.form, chosen);
    var library = radio.form.elements["Attach2"];
    if (chosen == 2 && library && library.value == "") jsnx.ContentX.doGetAttachment(radio.form);
}

// A JAR opens its JAD and preview fields; a video or software file its preview field.
function chkAttach(input, n) {
    var form = input.form;
    var name = String(input.value).replace(/[?#].*$/, "");
    var dot = name.lastIndexOf(".");
    var ext = dot < 0 ? "" : name.substring(dot + 1).toLowerCase();
    var media = ("|" + String(jsnx.Allow || "").toLowerCase() + "|").indexOf("|" + ext + "|") >= 0 && ext != "";
    var jad = form.elements["JAD" + n];
    var pre = form.elements["PRE" + n];
    if (jad) jad.disabled = input.disabled || ext != "jar";
    if (pre) pre.disabled = input.disabled || !(ext == "jar" || media);
}

// The cursor's position in the text field that the event happened in.
Form.getLength = function (event) {
    var field = event ? event.target || event.srcElement : null;
    return field && typeof field.selectionStart == "number" ? field.selectionStart : 0;
};

// A box over the page for the editor's pickers and the preview; one at a time.
var ContentBox = {
    node: null,

    open: function (title, width) {
        this.close();
        var box = document.createElement("div");
        box.id = "content_box";
        box.style.cssText = "position:fixed;left:50%;top:8%;width:" + width + "px;margin-left:-" + Math.round(width / 2) +
            "px;z-index:9001;background-color:#F4F6FA;border:1px solid #000000;font-size:12px";
        var head = document.createElement("div");
        head.style.cssText = "height:22px;line-height:22px;padding:0 6px;background-color:#A2ADC4;" +
            "border-bottom:1px solid #000000;font-weight:bold";
        var close = document.createElement("span");
        close.style.cssText = "float:right;cursor:pointer";
        close.appendChild(document.createTextNode("\u5173\u95ed"));
        close.onclick = function () { ContentBox.close(); };
        head.appendChild(close);
        head.appendChild(document.createTextNode(title));
        var body = document.createElement("div");
        body.id = "content_box_body";
        body.style.cssText = "padding:8px;max-height:420px;overflow:auto";
        box.appendChild(head);
        box.appendChild(body);
        document.body.appendChild(box);
        this.node = box;
        return body;
    },

    close: function () {
        if (this.node && this.node.parentNode) this.node.parentNode.removeChild(this.node);
        this.node = null;
    }
};

// A field for the small forms of the image and link pickers.
function contentField(parent, label, name) {
    var line = document.createElement("div");
    line.style.margin = "4px 0";
    line.appendChild(document.createTextNode(label));
    var input = document.createElement("input");
    input.type = "text";
    input.className = "txt";
    input.name = name;
    input.id = "content_box_" + name;
    input.style.width = "260px";
    line.appendChild(input);
    parent.appendChild(line);
    return input;
}

// The editor of the content forms: the preview, the media picker and the image and link tags,
// inserted into the text at the cursor position kept in "Focus".
jsnx.ContentX = {
    url: "admin_content.asp",
    // 0: the chosen media go into the text as tags; 1: one medium becomes the attachment.
    single: 0,
    form: null,
    category: 0,
    keyword: "",
    page: 1,

    // Puts text into the form's text at the kept cursor position and moves the position behind it.
    insert: function (form, text) {
        var area = form.elements["Content"];
        if (!area) return;
        var focus = form.elements["Focus"];
        var at = focus ? parseInt(focus.value, 10) : area.value.length;
        if (!(at >= 0) || at > area.value.length) at = area.value.length;
        area.value = area.value.substring(0, at) + text + area.value.substring(at);
        if (focus) focus.value = at + text.length;
    },

    // A value of a tag may hold neither "," nor a bracket nor a line break.
    tagValue: function (text) {
        return String(text).replace(/[,\[\]\r\n]/g, "");
    },

    // The text as the front site will show it.
    doPreview: function (button) {
        var form = Form.of(button);
        if (!form) return;
        // Line breaks as a posted form sends them, which the preview turns into <br/>.
        var content = form.elements["Content"].value.replace(/\r?\n/g, "\r\n");
        jsnx.request("POST", this.url + "?Handle=preview", { Content: content }, function (text) {
            var body = ContentBox.open("\u9884\u89c8", 420);
            var shown = document.createElement("div");
            shown.id = "content_preview";
            shown.innerHTML = text;
            body.appendChild(shown);
        });
    },

    // The keyword as typed, from the encoded form a call of the picker carries: the search
    // button's escape() of its box, or the URL encoding of the picker's own links.
    plainKeyword: function (keyword) {
        var text = String(keyword || "");
        var form = document.forms["frmMatters"];
        var box = form && form.elements["Keyword"];
        if (box && escape(box.value) == text) return box.value;
        text = text.replace(/\+/g, " ");
        try {
            return decodeURIComponent(text);
        } catch (e) {
            return unescape(text);
        }
    },

    // The keyword for the picker's query, which the server reads in its own code page: every
    // character beyond ASCII as %uXXXX, which reads the same in any code page.
    queryKeyword: function (plain) {
        return escape(plain).replace(/\+/g, "%2B").replace(/%([89A-F][0-9A-F])/g, "%u00$1");
    },

    // The media picker: a page of the library of a category and keyword (encoded as the picker's
    // calls carry it).
    doGetMatter: function (form, category, keyword, page) {
        if (form) this.form = form;
        var plain = this.plainKeyword(keyword);
        this.category = parseInt(category, 10) || 0;
        this.keyword = encodeURIComponent(plain);
        this.page = parseInt(page, 10) || 1;
        var self = this;
        jsnx.request("GET", this.url + "?Handle=matter&Category=" + this.category + "&Keyword=" +
            this.queryKeyword(plain) + "&Page=" + this.page, null, function (text) {
            var body = ContentBox.open(self.single ? "\u9009\u62e9\u9644\u4ef6" : "\u63d2\u5165\u7d20\u6750", 540);
            body.innerHTML = text;
        });
    },

    chosen: function () {
        var out = [];
        var box = document.getElementById("content_box_body");
        var cells = box ? box.getElementsByTagName("td") : [];
        for (var i = 0; i < cells.length; i++) {
            if (/^_matter_\d+_[0-9A-F]+_$/.test(cells[i].id) && cells[i].getAttribute("choose") == "1") out.push(cells[i]);
        }
        return out;
    },

    // Chooses a cell or takes it back; for the attachment only one stays chosen.
    doMatterSelect: function (cell) {
        var on = cell.getAttribute("choose") != "1";
        if (on && this.single) {
            var before = this.chosen();
            for (var i = 0; i < before.length; i++) {
                before[i].setAttribute("choose", "0");
                before[i].style.backgroundColor = "";
            }
        }
        cell.setAttribute("choose", on ? "1" : "0");
        cell.style.backgroundColor = on ? "#88A6FF" : "";
        var form = document.forms["frmMatters"];
        if (form && form.elements["Insert"]) form.elements["Insert"].disabled = this.chosen().length == 0;
    },

    // The chosen media as tags in the text, or the one chosen as the form's library attachment.
    doMatterInsert: function () {
        var form = this.form;
        var cells = this.chosen();
        if (!form || !cells.length) return;
        var kinds = ["", "image", "ring", "video", "soft"];
        if (this.single) {
            var parts = /^_matter_(\d+)_([0-9A-F]+)_$/.exec(cells[0].id);
            var radios = form.elements["Attach"];
            for (var r = 0; radios && r < radios.length; r++) {
                if (radios[r].value == "2") radios[r].checked = true;
            }
            useAttach(form, 2);
            form.elements["Attach2"].value = parseInt(parts[2], 16);
            // The details shown beside the field were those of the item it held before.
            var info = document.getElementById("ID_MATTER_IMG");
            if (info) info.style.display = "none";
        } else {
            var text = "";
            for (var i = 0; i < cells.length; i++) {
                var m = /^_matter_(\d+)_([0-9A-F]+)_$/.exec(cells[i].id);
                var kind = kinds[parseInt(m[1], 10)] || "image";
                text += "[" + kind + ",id=" + m[2] + (kind == "image" ? ",download=1,name=1,imageSize=1" : ",name=1") +
                    ",fileSize=1,content=0,count=1]\r\n";
            }
            this.insert(form, text);
        }
        ContentBox.close();
    },

    // The picker for the form's one attachment from the media library.
    doGetAttachment: function (form) {
        this.single = 1;
        this.doGetMatter(form, 0, "", 1);
    },

    // A picture by its address, with its text and an optional link.
    doGetImage: function (button) {
        var form = Form.of(button);
        if (!form) return;
        var self = this;
        var body = ContentBox.open("\u63d2\u5165\u56fe\u7247", 380);
        var src = contentField(body, "\u56fe\u7247\u5730\u5740\uff1a", "src");
        var text = contentField(body, "\u66ff\u6362\u6587\u5b57\uff1a", "text");
        var href = contentField(body, "\u8fde\u63a5\u5730\u5740\uff1a", "href");
        this.button(body, function () {
            if (!src.value) {
                MsgBox.show(MSG_WARNING, "\u8bf7\u8f93\u5165\u56fe\u7247\u5730\u5740");
                return;
            }
            self.insert(form, "[img,src=" + self.tagValue(src.value) + ",text=" + self.tagValue(text.value) +
                (href.value ? ",href=" + self.tagValue(href.value) : "") + "]");
            ContentBox.close();
        });
    },

    // A link with its address and text.
    doGetLink: function (button) {
        var form = Form.of(button);
        if (!form) return;
        var self = this;
        var body = ContentBox.open("\u63d2\u5165\u8fde\u63a5", 380);
        var href = contentField(body, "\u8fde\u63a5\u5730\u5740\uff1a", "href");
        var text = contentField(body, "\u8fde\u63a5\u6587\u5b57\uff1a", "text");
        this.button(body, function () {
            if (!href.value) {
                MsgBox.show(MSG_WARNING, "\u8bf7\u8f93\u5165\u8fde\u63a5\u5730\u5740");
                return;
            }
            self.insert(form, "[link,href=" + self.tagValue(href.value) + ",text=" + self.tagValue(text.value || href.value) + "]");
            ContentBox.close();
        });
    },

    button: function (body, action) {
        var line = document.createElement("div");
        line.style.textAlign = "center";
        var ok = document.createElement("input");
        ok.type = "button";
        ok.className = "btn";
        ok.id = "content_box_ok";
        ok.value = "\u786e\u5b9a\u63d2\u5165";
        ok.onclick = action;
        line.appendChild(ok);
        body.appendChild(line);
    }
};

// The picture of a medium; the section pages bring their own, with the icon picker.
if (typeof ImageBox == "undefined") {
    var ImageBox = {
        filter: function (img, on) {
            img.style.opacity = on ? "0.6" : "";
        },

        show: function (src) {
            var body = ContentBox.open("\u9884\u89c8", 360);
            var img = document.createElement("img");
            img.src = src;
            img.style.maxWidth = "340px";
            body.appendChild(img);
        }
    };
}

// A click on the media-library field of a content form picks its item from the library.
document.addEventListener("DOMContentLoaded", function () {
    var fields = document.getElementsByTagName("input");
    for (var i = 0; i < fields.length; i++) {
        if (fields[i].id != "_attach2_" || fields[i].name != "Attach2") continue;
        fields[i].style.cursor = "pointer";
        fields[i].onclick = function () {
            if (!this.disabled) jsnx.ContentX.doGetAttachment(this.form);
        };
    }
}, false);
