// The section tree as an administrator builds it: two topics and a section with an icon made on
// the section page, the section moved to the other topic, the topics ordered, one hidden and
// restored, the front home page following each change, and the section and topics removed
// again, all on the real server.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { assertNoProblems, launch, openContext, site, waitForMessageBox, logIn, pixelPng as png } from './support.mjs';

// Names of this run, so that other suites on the same site cannot meet them.
const run = String(Date.now() % 100000);
const names = { sport: `体育${run}`, news: `综合${run}`, match: `赛事${run}` };

// The front home page as a desktop browser gets it, read outside the console's browser.
async function homePage() {
  const answer = await fetch(`${site.base}index.asp`, { headers: { Accept: 'text/html' } });
  assert.equal(answer.status, 200);
  return answer.text();
}

// A link to the section's page (a section with an icon shows the icon, not its title).
const linksTo = (html, id) => new RegExp(`staple\\.asp\\?StapleId=${id}(?!\\d)`).test(html ?? '');

// The part of the home page that lists the topic's sections: from its title to the next topic.
function topicBlock(home, topic) {
  const start = home.indexOf(`【${topic}】`);
  if (start < 0) return null;
  const next = home.indexOf('【', start + 1);
  return home.slice(start, next < 0 ? undefined : next);
}

describe('the section tree in the browser', () => {
  let browser;
  let context;
  let problems;
  let page;

  const idOf = (title) => page.evaluate((t) => ($staple.find((s) => s.Title === t) || {}).SeqId, title);
  const tick = (id) => page.check(`#tree_item_${id} > table input[name=SeqId]`);

  // Accepts the message box after checking what it says.
  async function expectMessage(kind, text) {
    const box = await waitForMessageBox(page);
    assert.equal(box.kind, kind, box.text);
    assert.equal(box.text, text);
    await page.click('#jsnx_msgbox_ok');
  }

  async function createTopic(title) {
    await page.click('.jsnxTab >> nth=1');
    await page.fill('#frmMain_1 input[name=Title]', title);
    await page.click('#frmMain_1 input[name=SubmitButton]');
    await expectMessage('hint', '主题新建成功');
    assert.equal(await page.isEnabled('#frmMain_1 input[name=SubmitButton]'), true);
  }

  before(async () => {
    browser = await launch();
    ({ context, problems } = await openContext(browser));
    page = await context.newPage();
    page.on('dialog', (d) => problems.push(`a browser dialog: ${d.message()}`));
    await logIn(page);
    await page.goto(`${site.base}admin_staple.asp`);
    await page.waitForFunction(() => typeof tree === 'object' && tree.known !== null);
  });

  after(async () => {
    await browser?.close();
  });

  it('creates two topics and a section with its icon under the first', async () => {
    await createTopic(names.sport);
    await createTopic(names.news);
    const sport = await idOf(names.sport);
    assert.ok(sport, 'the new topic is in the tree data');

    await page.click('.jsnxTab >> nth=2');
    await page.selectOption('#frmMain_2 select[name=Follow]', String(sport));
    await page.fill('#frmMain_2 input[name=Title]', names.match);
    await page.setInputFiles('#frmMain_2 input[name=Icon]', { name: 'ICON.PNG', mimeType: 'image/png', buffer: png });
    await page.click('#frmMain_2 input[name=SubmitButton]');
    await expectMessage('hint', '栏目新建成功');

    const match = await idOf(names.match);
    await page.click('.jsnxTab >> nth=0');
    assert.equal(await page.textContent(`#tree_child_${sport} #tree_title_${match}`), names.match);
    assert.equal(await page.getAttribute(`#tree_item_${match}`, 'mark'), `${sport}_${match}`);
    const icon = await fetch(`${site.base}images/icon${match}.png`);
    assert.equal(icon.status, 200);

    const home = await homePage();
    assert.ok(linksTo(topicBlock(home, names.sport), match), 'the section shows under its topic');
    await page.screenshot({ path: path.join(site.out, 'staple-tree.png') });
    assertNoProblems(problems);
  });

  it('moves the section under the other topic, and the home page follows', async () => {
    const [sport, news, match] = [await idOf(names.sport), await idOf(names.news), await idOf(names.match)];
    await tick(match);
    await page.click('#frmMain_0 input[value="移动"]');
    await page.selectOption('#staple_move_target', String(news));
    await page.click('#staple_box input[value="确定"]');
    await expectMessage('hint', '操作成功');
    assert.equal(await page.textContent(`#tree_child_${news} #tree_title_${match}`), names.match);
    assert.equal(await page.getAttribute(`#tree_item_${match}`, 'mark'), `${news}_${match}`);

    // A topic cannot go under its own section.
    await tick(sport);
    await page.click('#frmMain_0 input[value="移动"]');
    const offered = await page.evaluate(() => Array.from(document.getElementById('staple_move_target').options).map((o) => o.value));
    assert.ok(!offered.includes(String(sport)), 'a section is not offered as its own target');
    await page.click('#staple_box input[value="取消"]');
    await page.uncheck(`#tree_item_${sport} > table input[name=SeqId]`);

    const home = await homePage();
    assert.ok(linksTo(topicBlock(home, names.news), match), 'the section shows under its new topic');
    assert.ok(!linksTo(topicBlock(home, names.sport), match), 'and no longer under the old one');
    assertNoProblems(problems);
  });

  it('orders the topics, and hides and restores one from its row', async () => {
    const [sport, news] = [await idOf(names.sport), await idOf(names.news)];
    const topicOrder = () => page.evaluate(() => Array.from(document.getElementById('tree_item_0').children)
      .map((node) => node.id.replace('tree_item_', '')));
    await page.click('#frmMain_0 input[value="主题排序"]');
    await page.selectOption('#staple_sort_list', String(news));
    while ((await page.evaluate(() => document.getElementById('staple_sort_list').selectedIndex)) > 0) {
      await page.click('#staple_box input[value="上移"]');
    }
    await page.click('#staple_box input[value="确定"]');
    await expectMessage('hint', '操作成功');
    const order = await topicOrder();
    assert.equal(order[0], String(news));
    assert.ok(order.indexOf(String(news)) < order.indexOf(String(sport)));
    const home = await homePage();
    assert.ok(home.indexOf(`【${names.news}】`) < home.indexOf(`【${names.sport}】`), 'the home page lists them in that order');

    await page.selectOption(`#tree_control_${sport}`, '5');
    await expectMessage('hint', '操作成功');
    assert.equal(await page.getAttribute(`#tree_stat_${sport}`, 'src'), 'images/qd_stat1.gif');
    assert.equal(topicBlock(await homePage(), names.sport), null, 'a hidden topic is not on the home page');
    await page.selectOption(`#tree_control_${sport}`, '5');
    await expectMessage('hint', '操作成功');
    assert.equal(await page.getAttribute(`#tree_stat_${sport}`, 'src'), 'images/qd_stat0.gif');
    assert.notEqual(topicBlock(await homePage(), names.sport), null);
    assertNoProblems(problems);
  });

  it('removes the section with its icon once asked, then the topics', async () => {
    const match = await idOf(names.match);
    await tick(match);
    await page.click('#frmMain_0 input[value="删除"]');
    const question = await waitForMessageBox(page);
    assert.match(question.text, /^确定要删除选中的栏目吗/);
    await page.click('#jsnx_msgbox_ok');
    await expectMessage('hint', '操作成功');
    assert.equal(await page.locator(`#tree_item_${match}`).count(), 0);
    assert.equal((await fetch(`${site.base}images/icon${match}.png`)).status, 404);
    assert.ok(!linksTo(await homePage(), match), 'the home page no longer shows it');

    // Declining the question removes nothing.
    const [sport, news] = [await idOf(names.sport), await idOf(names.news)];
    await tick(sport);
    await tick(news);
    await page.click('#frmMain_0 input[value="删除"]');
    await waitForMessageBox(page);
    await page.click('#jsnx_msgbox_cancel');
    assert.equal(await page.locator(`#tree_item_${sport}`).count(), 1);

    await page.click('#frmMain_0 input[value="删除"]');
    await waitForMessageBox(page);
    await page.click('#jsnx_msgbox_ok');
    await expectMessage('hint', '操作成功');
    assert.equal(await page.locator(`#tree_item_${sport}, #tree_item_${news}`).count(), 0);
    const home = await homePage();
    assert.equal(topicBlock(home, names.sport), null);
    assert.equal(topicBlock(home, names.news), null);
    assertNoProblems(problems);
  });

  it('lists sections in the front site\'s order and keeps an administrator of a group to its rows', async () => {
    const seen = await page.evaluate(() => {
      const saved = { share: jsnx.Share, power: jsnx.Power, group: jsnx.Group, rows: jsnx.Staple.rows };
      jsnx.Staple.index([
        { SeqId: 1, Follow: 0, Title: 'a', Serial: 1, Group: 2, Sort: 1 },
        { SeqId: 2, Follow: 0, Title: 'b', Serial: 0, Group: 3, Sort: 2 },
        { SeqId: 3, Follow: 1, Title: 'c', Group: 2 },
        { SeqId: 4, Follow: 1, Title: 'd', Group: 2 },
        { SeqId: 5, Follow: 2, Title: 'e', Group: 2, Hit: 1 },
        { SeqId: 6, Follow: 2, Title: 'f', Group: 3, Hit: 9 },
        { SeqId: 7, Follow: 99, Title: 'lost', Group: 3, Serial: 5 },
      ]);
      const ids = () => jsnx.Staple.ordered().map((r) => r.SeqId);
      const all = ids();
      jsnx.Share = 1;
      jsnx.Power = 0;
      jsnx.Group = 2;
      const own = ids();
      const select = document.createElement('select');
      jsnx.Staple.fill(select, ['0', 'none'], 4);
      const options = Array.from(select.options).map((o) => `${o.value}:${o.text}`);
      const shown = [2, 6].map((id) => jsnx.Staple.visible(jsnx.Staple.get(id)));
      jsnx.Power = 1;
      const full = ids().length;
      Object.assign(jsnx, { Share: saved.share, Power: saved.power, Group: saved.group });
      jsnx.Staple.index(saved.rows);
      return { all, own, options, chosen: select.value, shown, full };
    });
    // Topics by Serial (a row whose parent is gone among them); children by the parent's order:
    // topic 2 by hits, topic 1 by id descending.
    assert.deepEqual(seen.all, [2, 6, 5, 1, 4, 3, 7]);
    assert.deepEqual(seen.own, [5, 1, 4, 3]);
    assert.deepEqual(seen.options, ['0:none', '5:\u3000e', '1:a', '4:\u3000d', '3:\u3000c']);
    assert.equal(seen.chosen, '4');
    // Another group's topic shows as the path to an own section; another group's section does not.
    assert.deepEqual(seen.shown, [true, false]);
    assert.equal(seen.full, 7);
  });
});
