/*
 * Pictures of a console page: the hover effect of its small icons (ImageBox.filter) and a picture
 * shown in a box over the page until it is clicked (ImageBox.show). Pages whose own script has an
 * ImageBox keep theirs. ASCII only.
 */
if (!window.ImageBox) window.ImageBox = {
    filter: function (img, on) {
        if (img && img.style) img.style.opacity = on ? "0.6" : "";
    },

    show: function (src) {
        ImageBox.hide();
        var box = document.createElement("div");
        box.id = "jsnx_imagebox";
        box.style.cssText = "position:fixed;left:50%;top:20%;transform:translateX(-50%);z-index:9500;" +
            "background-color:#FFFFFF;border:1px solid #000000;padding:6px;cursor:pointer";
        var img = document.createElement("img");
        img.src = src;
        img.style.maxWidth = "480px";
        img.style.maxHeight = "480px";
        box.appendChild(img);
        box.onclick = ImageBox.hide;
        document.body.appendChild(box);
    },

    hide: function () {
        var box = document.getElementById("jsnx_imagebox");
        if (box) box.parentNode.removeChild(box);
    }
};
