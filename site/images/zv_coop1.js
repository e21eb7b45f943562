/*
 * The partner's setup window, for an administrator (admin_coop.asp?Handle=setup) and for the
 * partner himself (coop/index.asp): the sections open to partners and the partner's choice, the
 * system pages, the cooperation code of a chosen section, the copy of page elements, and the
 * page elements of each chosen section (jsnx.Element). ASCII only.
 */
(function () {
    // zv_coop0.js lies beside this script, whichever folder the page is in.
    var scripts = document.getElementsByTagName("script");
    var self = document.currentScript || scripts[scripts.length - 1];
    var base = self && self.src ? self.src.replace(/[?#].*$/, "").replace(/[^\/]*$/, "") : "images/";
    _import("kobix.Zavio.FormBox");
    document.write('<script language="javascript" src="' + base + 'zv_coop0.js"></' + 'script>');
})();

// The partner's own page lies in the partner area, one folder down.
jsnx.Partner = /\/coop\/[^\/]*$/i.test(jsnx.ScriptName);

jsnx.Setup = {
    // The system pages: forum, guest book, search.
    system: {},
    titles: {},

    init: function () {
        this.system[jsnx.BBSId] = "[\u8bba\u575b]";
        this.system[jsnx.BookId] = "[\u7559\u8a00\u672c]";
        this.system[jsnx.QueryId] = "[\u641c\u7d22]";
        var form = document.getElementById("frmMain");
        if (!form) return;
        if (jsnx.Partner) this.addLogout(form);
        // The partner area lists only the sections open to partners; the console has the tree.
        var address = jsnx.Partner ? "staple.asp" : "admin_staple.asp?Handle=tree";
        var self = this;
        jsnx.request("GET", address, null, function (text) {
            var rows;
            try {
                rows = JSON.parse(text);
            } catch (e) {
                MsgBox.show(MSG_WARNING, "\u680f\u76ee\u6570\u636e\u65e0\u6cd5\u8bfb\u53d6");
                return;
            }
            self.fill(form, rows);
        });
    },

    fill: function (form, rows) {
        var source = form.elements["Source"];
        var effect = form.elements["Effect"];
        var open = [];
        for (var i = 0; i < rows.length; i++) {
            if (rows[i].Coop !== undefined && rows[i].Coop != 1) continue;
            open.push(rows[i]);
            this.titles[rows[i].SeqId] = rows[i].Title;
        }
        var chosen = {};
        var staples = String(jsnx.Staple || "").split(",");
        for (var j = 0; j < staples.length; j++) {
            if (!staples[j]) continue;
            chosen[staples[j]] = true;
            // A section closed since it was chosen keeps its place until the setup is saved.
            effect.appendChild(Coop.option(staples[j], this.titles[staples[j]] || "#" + staples[j]));
        }
        for (var k = 0; k < open.length; k++) {
            if (!chosen[open[k].SeqId]) source.appendChild(Coop.option(open[k].SeqId, open[k].Title));
        }
        var flags = [[jsnx.BBSId, "IsBBS"], [jsnx.BookId, "IsBook"], [jsnx.QueryId, "IsQuery"]];
        for (var m = 0; m < flags.length; m++) {
            if (jsnx.Coop && jsnx.Coop[flags[m][1]] == 1) this.showSystem(effect, flags[m][0], true);
        }
    },

    // A system page shared by its check box is listed among the chosen ones, for its elements.
    showSystem: function (effect, id, shown) {
        for (var i = 0; i < effect.options.length; i++) {
            if (effect.options[i].value == String(id)) {
                if (!shown) effect.removeChild(effect.options[i]);
                return;
            }
        }
        if (!shown) return;
        var option = Coop.option(id, this.system[id]);
        option.setAttribute("system", "1");
        effect.appendChild(option);
    },

    // The address a partner's site links to for the section: the visitor arrives with its CoopId.
    code: function (id) {
        var page = "staple.asp?StapleId=" + id + "&";
        if (id == jsnx.BBSId) page = "bbs/index.asp?";
        if (id == jsnx.BookId) page = "guestbook.asp?";
        if (id == jsnx.QueryId) page = "query.asp?";
        return "http://" + jsnx.Host + jsnx.Home + page + "CoopId=" + jsnx.CoopId;
    },

    addLogout: function (form) {
        var button = form.elements["SubmitButton"];
        var out = document.createElement("form");
        out.method = "post";
        out.action = jsnx.ScriptName + "?Action=logout";
        out.style.cssText = "display:inline;margin:0";
        var exit = document.createElement("input");
        exit.type = "submit";
        exit.className = "btn";
        exit.name = "Logout";
        exit.value = "\u9000\u51fa\u767b\u5f55";
        out.appendChild(exit);
        button.parentNode.appendChild(document.createTextNode(" "));
        button.parentNode.appendChild(out);
    }
};

// A click in the chosen sections shows the cooperation code of the one section picked.
function coopPicked(select, picked) {
    if (select.name != "Effect") return;
    var hint = document.getElementById("Hint");
    if (!hint || picked.length != 1) return;
    hint.innerHTML = "";
    // "Cooperation code: "
    hint.appendChild(document.createTextNode("\u5408\u4f5c\u4ee3\u7801\uff1a"));
    var code = document.createElement("input");
    code.type = "text";
    code.className = "txt";
    code.readOnly = true;
    code.id = "CoopCode";
    code.style.width = "420px";
    code.value = jsnx.Setup.code(picked[0].value);
    hint.appendChild(code);
}

function setSys(box, id) {
    jsnx.Setup.showSystem(box.form.elements["Effect"], id, box.checked);
}

// Takes the one chosen section as the copy's source (0) or target (1).
function setStaple(button, which) {
    var form = button.form;
    var picked = Coop.picked(form.elements["Effect"]);
    if (picked.length != 1) return;
    form.elements[which == 0 ? "SourceStaple" : "EffectStaple"].value = picked[0].text.replace(/^\s+/, "");
    form.elements[which == 0 ? "SourceX" : "EffectX"].value = picked[0].value;
    form.elements["btnCopy"].disabled = form.elements["SourceX"].value == "0" || form.elements["EffectX"].value == "0";
}

function copyElements(button, coopId) {
    var form = button.form;
    button.disabled = true;
    Coop.post(jsnx.ScriptName + "?Handle=copy&CoopId=" + coopId,
        { Source: form.elements["SourceX"].value, Effect: form.elements["EffectX"].value }, false, function (error) {
            button.disabled = false;
            // "The page elements are copied".
            MsgBox.show(error ? MSG_WARNING : MSG_HINT, error || "\u9875\u9762\u5143\u7d20\u62f7\u8d1d\u6210\u529f");
        });
}

// Saves the choice: every chosen section is sent (the system pages go by their check boxes).
function MySubmit(button) {
    var form = button.form;
    var options = form.elements["Effect"].options;
    for (var i = 0; i < options.length; i++) options[i].selected = !options[i].getAttribute("system");
    Form.submit(button);
}

jsnx.Element = {
    coop: 0,
    staple: 0,

    address: function (handle, coop, staple, more) {
        return jsnx.ScriptName + "?Handle=" + handle + "&CoopId=" + encodeURIComponent(coop) + "&StapleId=" +
            encodeURIComponent(staple) + (more || "");
    },

    title: function () {
        var name = jsnx.Setup.system[this.staple] || jsnx.Setup.titles[this.staple] || "#" + this.staple;
        // "Page elements - "
        return "\u9875\u9762\u5143\u7d20 - " + name;
    },

    // Fetches a form of the class into the box; a refusal is shown as a warning instead.
    fetch: function (address, formId, buttons, done) {
        var self = this;
        jsnx.request("GET", address, null, function (text) {
            CoopBox.open(self.title(), text, buttons);
            var form = CoopBox.form(formId);
            if (!form) {
                CoopBox.close();
                MsgBox.show(MSG_WARNING, Coop.text(text));
                return;
            }
            if (done) done(form);
        });
    },

    list: function (coop, staple) {
        if (!staple) return;
        this.coop = coop;
        this.staple = staple;
        // "Close"
        this.fetch(this.address("element.list", coop, staple), "frmList", [["\u5173\u95ed", null]]);
    },

    reload: function () {
        this.list(this.coop, this.staple);
    },

    // Posts and, on "OK", shows the list again; otherwise the message, the form staying open.
    save: function (handle, fields, more) {
        var self = this;
        Coop.post(this.address(handle, this.coop, this.staple, more), fields, false, function (error) {
            if (error) {
                MsgBox.show(MSG_WARNING, error);
                return;
            }
            self.reload();
        });
    },

    bind: function (form, handle, more) {
        var self = this;
        form.elements["Cancel"].onclick = function () { self.reload(); };
        form.elements["Accept"].onclick = function () {
            self.save(handle, {
                Category: form.elements["Category"].value,
                Title: form.elements["Title"].value,
                Content: form.elements["Content"].value
            }, more);
        };
    },

    add: function (coop, staple) {
        this.coop = coop;
        this.staple = staple;
        var html = '<form id="frmTemplet" onsubmit="return false">' +
            '<table width="400" border="1" cellpadding="2" cellspacing="0" bordercolor="#000000" style="border-collapse:collapse">' +
            '<tr class="winT0"><td colspan="2"><b>\u65b0\u589e\u5143\u7d20</b></td></tr>' +
            '<tr class="winT1"><td width="80">\u5143\u7d20\u7c7b\u578b</td><td><select name="Category" class="sel" ' +
            'onchange="this.form.Title.disabled = (this.value == 1)"><option value="0">\u8fde\u63a5</option>' +
            '<option value="1">\u6587\u672c</option><option value="2">\u56fe\u7247</option></select></td></tr>' +
            '<tr class="winT1"><td>\u8fde\u63a5\u6807\u9898<br />\u56fe\u7247\u5730\u5740</td><td><input type="text" ' +
            'name="Title" class="txt" style="width:300px" /></td></tr>' +
            '<tr class="winT1"><td>\u8fde\u63a5\u5730\u5740<br />\u6587\u672c<br />\u56fe\u7247\u8fde\u63a5</td>' +
            '<td><textarea name="Content" style="width:300px;height:100px"></textarea></td></tr>' +
            '<tr class="winT2"><td colspan="2" align="center"><input type="button" name="Accept" class="btn" ' +
            'value="\u786e  \u5b9a" /> <input type="button" name="Cancel" class="btn" value="\u53d6  \u6d88" />' +
            '</td></tr></table></form>';
        CoopBox.open(this.title(), html, []);
        this.bind(CoopBox.form("frmTemplet"), "element.add");
        CoopBox.form("frmTemplet").elements["Title"].focus();
    },

    control: function (select, coop, staple, seq) {
        var choice = select.value;
        select.value = "0";
        this.coop = coop;
        this.staple = staple;
        var self = this;
        if (choice == "1") {
            this.fetch(this.address("element.modify", coop, staple, "&SeqId=" + seq), "frmTemplet", [], function (form) {
                self.bind(form, "element.modify", "&SeqId=" + seq);
            });
        }
        if (choice == "2") {
            // "Delete this element?"
            MsgBox.ask("\u786e\u5b9a\u8981\u5220\u9664\u8be5\u5143\u7d20\u5417\uff1f", function () {
                self.save("element.remove", { SeqId: seq });
            });
        }
    },

    sort: function (coop, staple) {
        this.coop = coop;
        this.staple = staple;
        var self = this;
        this.fetch(this.address("element.sort", coop, staple), "frmTemplet", [], function (form) {
            var list = form.elements["Elements"];
            var move = function (up) {
                var picked = Coop.picked(list);
                if (picked.length != 1) return;
                var option = picked[0];
                if (up && option.previousSibling) list.insertBefore(option, option.previousSibling);
                if (!up && option.nextSibling) list.insertBefore(option.nextSibling, option);
            };
            form.elements["MoveUp"].onclick = function () { move(true); };
            form.elements["MoveDown"].onclick = function () { move(false); };
            form.elements["Cancel"].onclick = function () { self.reload(); };
            form.elements["Accept"].onclick = function () {
                var ids = [];
                for (var i = 0; i < list.options.length; i++) ids.push(list.options[i].value);
                self.save("element.sort", { SeqId: ids.join(",") });
            };
        });
    },

    removeAll: function (form, coop, staple) {
        this.coop = coop;
        this.staple = staple;
        var boxes = form.getElementsByTagName("input");
        var ids = [];
        for (var i = 0; i < boxes.length; i++) {
            if (boxes[i].type == "checkbox" && boxes[i].name == "SeqId" && boxes[i].checked) ids.push(boxes[i].value);
        }
        if (!ids.length) {
            MsgBox.show(MSG_WARNING, "\u8bf7\u5148\u9009\u62e9\u8981\u64cd\u4f5c\u7684\u8bb0\u5f55");
            return;
        }
        var self = this;
        MsgBox.ask("\u786e\u5b9a\u8981\u5220\u9664\u9009\u4e2d\u7684\u8bb0\u5f55\u5417\uff1f", function () {
            self.save("element.remove", { SeqId: ids.join(",") });
        });
    }
};

document.addEventListener("DOMContentLoaded", function () {
    jsnx.Setup.init();
}, false);
