/*
 * The navigation column of the console frameset: the menu with its groups and entries, drawn
 * into the cell "vector", report and pop-up windows, and folding the column. ASCII only.
 */

// The running number of the entries; the frame page goes on counting with it.
var seq = 0;

function MenuGroup(number, caption) {
    this.number = number;
    this.caption = caption;
    this.items = [];
    this.folded = false;
}

// The groups; the frame page adds entries to 0, 4 and 5.
var fid = [
    new MenuGroup(0, "\u7cfb\u7edf\u8bbe\u7f6e"),
    new MenuGroup(1, "\u7ba1\u7406\u5458"),
    new MenuGroup(2, "\u5185\u5bb9\u7ba1\u7406"),
    new MenuGroup(3, "\u7528\u6237\u7ba1\u7406"),
    new MenuGroup(4, "\u7edf\u8ba1\u62a5\u8868"),
    new MenuGroup(5, "\u4e1a\u52a1\u7ba1\u7406"),
    new MenuGroup(6, "\u5176\u4ed6")
];

// One entry: it opens its target page in the working area, or runs its script action.
function MenuItem(number, caption, target, action, group) {
    this.number = number;
    this.caption = caption;
    this.target = target || null;
    this.action = action || null;
    this.group = group || fid[fid.length - 1];
}

var menu = {
    items: [],
    drawn: false,
    selected: null,
    cols: "",

    add: function (item) {
        this.items.push(item);
        item.group.items.push(item);
        if (this.drawn) this.draw();
        return item;
    },

    // Draws every group that has entries, in the order of fid.
    draw: function () {
        var cell = document.getElementById("vector");
        if (!cell) return;
        this.drawn = true;
        cell.innerHTML = "";
        for (var g = 0; g < fid.length; g++) {
            var group = fid[g];
            if (!group.items.length) continue;
            var head = document.createElement("div");
            head.className = "menuGroup";
            head.id = "menu_group_" + group.number;
            head.appendChild(document.createTextNode(group.caption));
            head.onclick = (function (grp) {
                return function () { menu.fold(grp); };
            })(group);
            var list = document.createElement("div");
            list.className = "menuList";
            list.id = "menu_list_" + group.number;
            if (group.folded) list.style.display = "none";
            for (var i = 0; i < group.items.length; i++) list.appendChild(this.link(group.items[i]));
            cell.appendChild(head);
            cell.appendChild(list);
        }
    },

    link: function (item) {
        var a = document.createElement("a");
        a.className = item == this.selected ? "menuItem menuOn" : "menuItem";
        a.id = "menu_item_" + item.number;
        a.appendChild(document.createTextNode(item.caption));
        if (item.target) {
            a.href = item.target;
            a.target = "rightfrm";
        } else {
            a.href = "javascript:void(0)";
        }
        a.onclick = function () {
            menu.select(item, a);
            if (item.action) {
                new Function(item.action)();
                return false;
            }
            return true;
        };
        return a;
    },

    select: function (item, a) {
        var old = this.selected ? document.getElementById("menu_item_" + this.selected.number) : null;
        if (old) old.className = "menuItem";
        this.selected = item;
        a.className = "menuItem menuOn";
    },

    fold: function (group) {
        group.folded = !group.folded;
        var list = document.getElementById("menu_list_" + group.number);
        if (list) list.style.display = group.folded ? "none" : "";
    }
};

// A console page in a window of its own, one window per name.
function openWindow(address, name, width, height) {
    var left = Math.max(0, Math.round((screen.availWidth - width) / 2));
    var top = Math.max(0, Math.round((screen.availHeight - height) / 3));
    var win = window.open(address, name, "width=" + width + ",height=" + height + ",left=" + left +
        ",top=" + top + ",resizable=yes,scrollbars=yes,status=no,toolbar=no,menubar=no,location=no");
    if (win) win.focus();
    return win;
}

// A report page in its own window.
function getRecord(address) {
    return openWindow(address, "ZVRecord", 760, 540);
}

function getAbout() {
    return openWindow("admin.asp?Handle=About", "ZVAbout", 360, 260);
}

function logout() {
    window.top.location.href = "admin_logout.asp";
}

// The width of the navigation column in the frameset "mainfrm" of the parent window.
function setNavWidth(cols) {
    var frameset = null;
    try {
        frameset = window.parent.document.getElementsByName("mainfrm")[0];
    } catch (e) {
        frameset = null;
    }
    if (!frameset) return;
    if (!menu.cols) menu.cols = frameset.cols;
    frameset.cols = cols;
}

function setShown(id, shown) {
    var element = document.getElementById(id);
    if (element) element.style.display = shown ? "" : "none";
}

// Folds the navigation column to a narrow strip ("nav1") ...
function frameHidden() {
    setShown("nav0", false);
    setShown("menu", false);
    setShown("nav1", true);
    setNavWidth("24,*");
}

// ... and unfolds it again.
function frameShow() {
    setShown("nav1", false);
    setShown("nav0", true);
    setShown("menu", true);
    setNavWidth(menu.cols || "150,*");
}

menu.add(new MenuItem(seq++, "\u57fa\u672c\u914d\u7f6e", "admin_base.asp?option=0", null, fid[0]));
menu.add(new MenuItem(seq++, "\u9996\u9875\u914d\u7f6e", "admin_base.asp?option=1", null, fid[0]));
menu.add(new MenuItem(seq++, "\u63d2\u4ef6\u914d\u7f6e", "admin_base.asp?option=2", null, fid[0]));
menu.add(new MenuItem(seq++, "\u4e0a\u4f20\u4e0b\u8f7d\u914d\u7f6e", "admin_base.asp?option=3", null, fid[0]));
menu.add(new MenuItem(seq++, "IP\u8bbf\u95ee\u89c4\u5219", "admin_base.asp?option=4", null, fid[0]));
menu.add(new MenuItem(seq++, "\u7528\u6237\u7ec8\u7aef\u89c4\u5219", "admin_base.asp?option=5", null, fid[0]));
menu.add(new MenuItem(seq++, "\u7ba1\u7406\u5458\u5217\u8868", "admin_manager.asp?Option=0", null, fid[1]));
menu.add(new MenuItem(seq++, "\u7ba1\u7406\u5458\u5206\u7ec4", "admin_manager.asp?Option=1", null, fid[1]));
menu.add(new MenuItem(seq++, "\u6dfb\u52a0\u7ba1\u7406\u5458", "admin_manager.asp?Option=2", null, fid[1]));
menu.add(new MenuItem(seq++, "\u4fee\u6539\u5bc6\u7801", "admin_manager.asp?Option=3", null, fid[1]));
menu.add(new MenuItem(seq++, "\u7a7a\u95f4\u4f7f\u7528", null, "openWindow('admin_manager.asp?Handle=Space', 'ZVSpace', 360, 240)", fid[1]));
menu.add(new MenuItem(seq++, "\u680f\u76ee\u7ba1\u7406", "admin_staple.asp", null, fid[2]));
menu.add(new MenuItem(seq++, "\u5185\u5bb9\u7ba1\u7406", "admin_content.asp", null, fid[2]));
menu.add(new MenuItem(seq++, "\u7d20\u6750\u7ba1\u7406", "admin_matter.asp", null, fid[2]));
menu.add(new MenuItem(seq++, "\u6a21\u7248\u7ba1\u7406", "admin_templet.asp", null, fid[2]));
menu.add(new MenuItem(seq++, "\u7528\u6237\u7ba1\u7406", "admin_user.asp", null, fid[3]));
menu.add(new MenuItem(seq++, "\u680f\u76ee\u70b9\u51fb\u7edf\u8ba1", null, "getRecord('admin_record.asp?Handle=Staple')", fid[4]));
menu.add(new MenuItem(seq++, "\u5185\u5bb9\u70b9\u51fb\u7edf\u8ba1", null, "getRecord('admin_record.asp?Handle=Content')", fid[4]));
menu.add(new MenuItem(seq++, "\u7528\u6237\u8bbf\u95ee\u7edf\u8ba1", null, "getRecord('admin_record.asp?Handle=User')", fid[4]));
menu.add(new MenuItem(seq++, "\u6587\u4ef6\u4e0b\u8f7d\u7edf\u8ba1", null, "getRecord('admin_record.asp?Handle=Matter')", fid[4]));
menu.add(new MenuItem(seq++, "\u5173\u4e8e", null, "getAbout()", fid[6]));
menu.add(new MenuItem(seq++, "\u9000\u51fa\u767b\u5f55", null, "logout()", fid[6]));

// The frame page adds its own entries after its end; the menu is drawn once the column is parsed.
document.addEventListener("DOMContentLoaded", function () { menu.draw(); }, false);
