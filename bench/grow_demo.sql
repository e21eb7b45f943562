-- The demo site grown for the load benchmarks: 39 more sections below the three themes (50 in
-- all), then 20,000 contents spread evenly over the sections that are not themes; section 2 keeps
-- its demo contents at the front.
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 39)
INSERT INTO ZAVIO_STAPLE (SeqId, Follow, Mark, Title, Serial, ContentPage, StapleCount, Intime)
SELECT 100 + i, t, t || '_' || (100 + i), '栏目' || (100 + i), i, 10, 2, 1700000000
FROM (SELECT i, CASE i % 3 WHEN 0 THEN 1 WHEN 1 THEN 5 ELSE 8 END AS t FROM n);
UPDATE ZAVIO_STAPLE SET ContentPage = 10;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000),
  s(k, id, mark, title) AS (
    SELECT ROW_NUMBER() OVER (ORDER BY SeqId) - 1, SeqId, Mark, Title FROM ZAVIO_STAPLE WHERE Follow <> 0)
INSERT INTO ZAVIO_CONTENT (StapleId, StapleTitle, Title, Content, Length, Mark, Examine, Hit, Intime)
SELECT s.id, s.title, '测试内容第' || n.i || '篇',
       '这是一篇用于压力测试的内容，正文有几句话。[link,href=index.asp,text=首页]', 0, s.mark, 1, n.i % 97,
       1700000000 + n.i
FROM n JOIN s ON s.k = n.i % (SELECT COUNT(*) FROM s);
