// A content as an editor writes it: a section made on the section page, then on the content page
// a content with an uploaded picture, its text previewed, the content seen on the front section
// page, hidden from the list and seen gone; another content changed in its edit window, its
// attachment and a tag picked from the media library there; and the import tab's file inputs;
// all on the real server.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { assertNoProblems, launch, openContext, site, waitForMessageBox, logIn, pixelPng as png } from './support.mjs';

const run = String(Date.now() % 100000);
const names = {
  topic: `文章${run}`, section: `新闻${run}`, content: `头条${run}`,
  // A content whose upload puts a picture into the media library, and one edited in its window.
  carrier: `图集${run}`, picture: `风景${run}.png`, edited: `改前${run}`, renamed: `改后${run}`,
};

// The front section page as a desktop browser gets it, read outside the console's browser.
async function sectionPage(id) {
  return frontPage(`staple.asp?StapleId=${id}`);
}

async function frontPage(address) {
  const answer = await fetch(`${site.base}${address}`, { headers: { Accept: 'text/html' } });
  assert.equal(answer.status, 200);
  return answer.text();
}

async function expectMessageOn(target, kind, text) {
  const box = await waitForMessageBox(target);
  assert.equal(box.kind, kind, box.text);
  assert.equal(box.text, text);
  await target.click('#jsnx_msgbox_ok');
}

describe('a content in the browser', () => {
  let browser;
  let context;
  let problems;
  let page;
  let section;

  async function expectMessage(kind, text) {
    await expectMessageOn(page, kind, text);
  }

  // A new content written in the content page's form; the front page that its save opens is
  // closed again.
  async function writeContent(title, text, file) {
    await page.goto(`${site.base}admin_content.asp?Option=1&SeqId=${section}`);
    await page.waitForFunction((id) => {
      const select = document.querySelector('#frmMain_1 select[name=StapleId]');
      return select && select.value === String(id);
    }, section);
    await page.fill('#frmMain_1 input[name=Title]', title);
    await page.fill('#frmMain_1 textarea[name=Content]', text);
    if (file) await page.setInputFiles('#frmMain_1 input[name=Attach0]', file);
    const simulator = page.waitForEvent('popup');
    await page.click('#frmMain_1 input[name=SubmitButton]');
    await (await simulator).close();
    await expectMessage('hint', '内容新建成功');
  }

  // The edit window of the content titled so, opened from its row in the list.
  async function openEditWindow(title) {
    await page.goto(`${site.base}admin_content.asp`);
    await page.waitForFunction(() => document.querySelectorAll('#frmMain_0 select[name=Parent] option').length > 1);
    await page.selectOption('#frmMain_0 select[name=Parent]', String(section));
    const row = page.locator('#_list_ tr', { hasText: title });
    await row.waitFor();
    const id = await row.locator('input[name=SeqId]').getAttribute('value');
    const opened = page.waitForEvent('popup');
    await page.selectOption(`#_control_${id}`, '1');
    const edit = await opened;
    await edit.waitForLoadState();
    await edit.waitForFunction(() => typeof jsnx === 'object' && jsnx.ContentX && document.getElementById('frmMain'));
    return { edit, id };
  }

  // Saves the edit window's form; the content's front page that the save opens is returned.
  async function saveEdit(edit) {
    const simulator = edit.waitForEvent('popup');
    await edit.click('#frmMain input[name=SubmitButton]');
    const front = await simulator;
    await front.waitForLoadState();
    const html = await front.content();
    const address = front.url();
    await front.close();
    await expectMessageOn(edit, 'hint', '内容编辑成功');
    assert.equal(await edit.isDisabled('#frmMain input[name=SubmitButton]'), false);
    return { html, address };
  }

  // Searches the open media picker for the keyword and chooses the one item it finds.
  async function pickFromLibrary(edit, keyword) {
    await edit.waitForSelector('#content_box_body form[id=frmMatters]');
    await edit.fill('#content_box_body input[name=Keyword]', keyword);
    await edit.click('#content_box_body input[value=搜索]');
    await edit.waitForFunction(() => /共1条信息/.test(document.getElementById('content_box_body')?.textContent || ''));
    const cell = edit.locator('#content_box_body td[id^="_matter_1_"]');
    assert.equal(await cell.count(), 1);
    const hex = /^_matter_1_([0-9A-F]+)_$/.exec(await cell.getAttribute('id'))[1];
    assert.equal(await edit.isDisabled('#content_box_body input[name=Insert]'), true);
    await cell.click();
    assert.equal(await cell.getAttribute('choose'), '1');
    await edit.click('#content_box_body input[name=Insert]');
    assert.equal(await edit.locator('#content_box').count(), 0);
    return hex;
  }

  before(async () => {
    browser = await launch();
    ({ context, problems } = await openContext(browser));
    page = await context.newPage();
    page.on('dialog', (d) => problems.push(`a browser dialog: ${d.message()}`));
    await logIn(page);

    // A topic and an ordinary section under it, made on the section page.
    await page.goto(`${site.base}admin_staple.asp`);
    await page.waitForFunction(() => typeof tree === 'object' && tree.known !== null);
    await page.click('.jsnxTab >> nth=1');
    await page.fill('#frmMain_1 input[name=Title]', names.topic);
    await page.click('#frmMain_1 input[name=SubmitButton]');
    await expectMessage('hint', '主题新建成功');
    const topic = await page.evaluate((t) => $staple.find((s) => s.Title === t).SeqId, names.topic);
    await page.click('.jsnxTab >> nth=2');
    await page.selectOption('#frmMain_2 select[name=Follow]', String(topic));
    await page.fill('#frmMain_2 input[name=Title]', names.section);
    await page.click('#frmMain_2 input[name=SubmitButton]');
    await expectMessage('hint', '栏目新建成功');
    section = await page.evaluate((t) => $staple.find((s) => s.Title === t).SeqId, names.section);

    // The front pages link the pictures of topics and sections, images/theme.gif and
    // images/staple.gif, which the default site lacks; they are answered here so that the pages'
    // other loads still count.
    await context.route(/\/images\/(theme|staple)\.gif$/, (route) => route.fulfill({ contentType: 'image/png', body: png }));
    // A picture in the media library (through a content's upload), and a content to edit.
    await writeContent(names.carrier, '', { name: names.picture, mimeType: 'image/png', buffer: png });
    await writeContent(names.edited, '改前的正文');
  });

  after(async () => {
    await browser?.close();
  });

  it('writes a content with an uploaded picture, previews it and sees it on the section page', async () => {
    await page.goto(`${site.base}admin_content.asp?Option=1&SeqId=${section}`);
    await page.waitForFunction((id) => {
      const select = document.querySelector('#frmMain_1 select[name=StapleId]');
      return select && select.value === String(id);
    }, section);
    await page.fill('#frmMain_1 input[name=Title]', names.content);
    await page.fill('#frmMain_1 textarea[name=Content]', '第一行 <b>\r\n[link,href=javascript:alert(1),text=看]');
    await page.setInputFiles('#frmMain_1 input[name=Attach0]', { name: 'photo.png', mimeType: 'image/png', buffer: png });

    await page.click('#frmMain_1 input[value=预览]');
    await page.waitForSelector('#content_preview');
    // The text outside the tags is shown as typed, and a script address is dropped.
    assert.equal((await page.textContent('#content_preview')).trim(), '第一行 <b>看');
    assert.equal(await page.locator('#content_preview br').count(), 1);
    assert.equal(await page.getAttribute('#content_preview a', 'href'), '');
    await page.screenshot({ path: path.join(site.out, 'content-preview.png') });
    await page.click('#content_box span');

    const simulator = page.waitForEvent('popup');
    await page.click('#frmMain_1 input[name=SubmitButton]');
    const front = await simulator;
    await front.waitForLoadState();
    assert.match(front.url(), new RegExp(`staple\\.asp\\?StapleId=${section}$`));
    assert.ok((await front.content()).includes(names.content), 'the simulator shows the new content');
    await front.close();
    await expectMessage('hint', '内容新建成功');
    // Made ready for the next content of the same section.
    assert.equal(await page.inputValue('#frmMain_1 input[name=Title]'), '');
    assert.equal(await page.inputValue('#frmMain_1 select[name=StapleId]'), String(section));

    assert.ok((await sectionPage(section)).includes(names.content), 'the front section page lists it');
    assertNoProblems(problems);
  });

  it('hides the content from the list, and the section page no longer shows it', async () => {
    await page.click('.jsnxTab >> nth=0');
    await page.selectOption('#frmMain_0 select[name=Parent]', String(section));
    const row = page.locator('#_list_ tr', { hasText: names.content });
    await row.waitFor();
    const id = await row.locator('input[name=SeqId]').getAttribute('value');
    assert.equal(await page.getAttribute(`#_stat_${id}`, 'src'), 'images/qd_stat0.gif');
    // The row's picture and its attachment's file are on the site.
    const picture = await page.evaluate(async () => {
      const rows = await fetch('admin_content.asp?Handle=matter&Category=1').then((r) => r.text());
      const src = /<img src="([^"]*\/images\/image\/[^"]+\.png)"/.exec(rows);
      return src ? src[1] : null;
    });
    assert.ok(picture, 'the picture is in the media library');
    assert.equal((await fetch(new URL(picture, site.base))).status, 200);

    await page.selectOption(`#_control_${id}`, '2');
    await page.waitForFunction((n) => {
      const img = document.getElementById(`_stat_${n}`);
      return img && img.getAttribute('src') === 'images/qd_stat1.gif';
    }, id);
    assert.equal(await page.locator(`#_control_${id} option[value="2"]`).textContent(), '恢复');
    assert.ok(!(await sectionPage(section)).includes(names.content), 'the hidden content is gone from the section page');
    await page.screenshot({ path: path.join(site.out, 'content-list.png') });
    assertNoProblems(problems);
  });

  it('changes a content in its edit window and the front shows the change', async () => {
    const { edit, id } = await openEditWindow(names.edited);
    assert.equal(await edit.inputValue('#frmMain input[name=Title]'), names.edited);
    assert.equal(await edit.inputValue('#frmMain textarea[name=Content]'), '改前的正文');
    await edit.fill('#frmMain input[name=Title]', names.renamed);
    const text = `改后的正文${run}`;
    await edit.fill('#frmMain textarea[name=Content]', text);
    // A link tag put in behind the text through the link picker.
    await edit.fill('#frmMain input[name=Focus]', String(text.length));
    await edit.click('#frmMain input[value=插入连接]');
    await edit.fill('#content_box_href', 'http://wap.example/a,b');
    await edit.fill('#content_box_text', `友情${run}`);
    await edit.click('#content_box_ok');
    assert.equal(await edit.inputValue('#frmMain textarea[name=Content]'), `${text}[link,href=http://wap.example/ab,text=友情${run}]`);
    const front = await saveEdit(edit);
    assert.match(front.address, new RegExp(`content\\.asp\\?StapleId=${section}&ContentId=${id}&Intime=\\d+$`));
    assert.ok(front.html.includes(text), 'the simulator shows the new text');
    assert.ok(front.html.includes(`友情${run}</a>`) && !front.html.includes('[link,'), 'the link tag is shown as a link');
    await edit.screenshot({ path: path.join(site.out, 'content-edit.png') });
    await edit.close();

    const content = await frontPage(new URL(front.address).pathname.slice(1) + new URL(front.address).search);
    assert.ok(content.includes(names.renamed) && content.includes(`改后的正文${run}`), 'the front content page shows the change');
    const list = await sectionPage(section);
    assert.ok(list.includes(names.renamed) && !list.includes(names.edited), 'the section page lists the new title');
    assertNoProblems(problems);
  });

  it('picks the attachment and a tag from the media library in the edit window', async () => {
    const keyword = names.picture.replace(/\.png$/, '');
    let { edit } = await openEditWindow(names.renamed);
    // Nothing attached yet: choosing the library opens the picker for the one attachment.
    assert.equal(await edit.inputValue('#frmMain input[name=Attach2]'), '');
    await edit.check('#frmMain input[name=Attach][value="2"]');
    const hex = await pickFromLibrary(edit, keyword);
    const mark = String(parseInt(hex, 16));
    assert.equal(await edit.inputValue('#frmMain input[name=Attach2]'), mark);
    assert.equal(await edit.isChecked('#frmMain input[name=Attach][value="2"]'), true);
    assert.equal(await edit.isDisabled('#frmMain input[name=Attach0]'), true);

    // The same item as a tag in the text, where the cursor was.
    await edit.fill('#frmMain textarea[name=Content]', 'ab');
    await edit.fill('#frmMain input[name=Focus]', '1');
    await edit.click('#frmMain input[value=插入素材]');
    assert.equal(await pickFromLibrary(edit, keyword), hex);
    const tag = `[image,id=${hex},download=1,name=1,imageSize=1,fileSize=1,content=0,count=1]\r\n`;
    assert.equal((await edit.inputValue('#frmMain textarea[name=Content]')).replace(/\r?\n/g, '\r\n'), `a${tag}b`);
    await edit.click('#frmMain input[value=预览]');
    await edit.waitForSelector('#content_preview img');
    assert.match(await edit.getAttribute('#content_preview img', 'src'), new RegExp(`/${hex}\\.png$`));
    assert.ok((await edit.textContent('#content_preview')).includes(`图片名称：${names.picture}`));
    await edit.click('#content_box span');

    const front = await saveEdit(edit);
    assert.ok(front.html.includes(`/${hex}`), 'the front content page shows the picked picture');
    await edit.close();

    // Opened again, the window shows the item as the attachment, with its details.
    ({ edit } = await openEditWindow(names.renamed));
    assert.equal(await edit.inputValue('#frmMain input[name=Attach2]'), mark);
    assert.equal(await edit.getAttribute('#frmMain input[name=Attach2]', 'readonly'), 'true');
    assert.match(await edit.getAttribute('#ID_MATTER_IMG', 'title'), new RegExp(`名称：${names.picture}`));
    await edit.close();
    assertNoProblems(problems);
  });

  it('offers at most ten file inputs for an import of uploaded files', async () => {
    await page.goto(`${site.base}admin_content.asp?Option=2`);
    await page.waitForFunction(() => document.querySelectorAll('#frmMain_2 select[name=Staple] option').length > 1);
    const files = page.locator('#frmMain_2 input[name=Attach1]');
    const state = async () => ({
      add: await page.isDisabled('#_attach_1_'),
      files: await files.evaluateAll((inputs) => inputs.map((i) => i.disabled)),
      remote: await page.isDisabled('#_attach_2_'),
    });
    assert.deepEqual(await state(), { add: true, files: [true], remote: true });

    await page.check('#frmMain_2 input[name=Attach][value="1"]');
    assert.deepEqual(await state(), { add: false, files: [false], remote: true });
    for (let i = 0; i < 9; i++) await page.click('#_attach_1_');
    assert.deepEqual(await state(), { add: false, files: Array(10).fill(false), remote: true });
    assert.deepEqual(await files.evaluateAll((inputs) => inputs.map((i) => i.id)),
      Array.from({ length: 10 }, (_, i) => `_attach_1_${i}_`));
    await page.click('#_attach_1_');
    await expectMessage('hint', '最多只能导入10个文件');
    assert.equal(await files.count(), 10);

    await page.check('#frmMain_2 input[name=Attach][value="2"]');
    assert.deepEqual(await state(), { add: true, files: Array(10).fill(true), remote: false });
    await page.check('#frmMain_2 input[name=Attach][value="0"]');
    assert.deepEqual(await state(), { add: true, files: Array(10).fill(true), remote: true });
    assertNoProblems(problems);
  });
});
