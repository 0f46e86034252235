"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { pageScript } = require("./program_lists.js");

const { editorCard, thumbnailUrl } = pageScript("editor.js");

const fields = { title: "메모", value: "내용", protected: true, groupID: "G" };

test("the editor saves a memo or a file card, or says what is missing", () => {
  const memo = { id: "N", isNew: true, kind: "text", staged: null, storedFile: null };
  assert.deepEqual(editorCard(memo, fields, undefined, true).card,
    { id: "N", type: "text", title: "메모", value: "내용", pinned: false, protected: true, groupID: "G" });
  assert.equal(editorCard(memo, fields, undefined, false).card.protected, false, "protection unavailable");
  assert.equal(editorCard(memo, fields, { pinned: true }, true).card.pinned, true, "a stored pin stays");
  assert.deepEqual(editorCard(memo, { ...fields, title: "  " }, undefined, true), { error: "제목을 입력해 주세요." });

  const file = { ...memo, kind: "file" };
  assert.deepEqual(editorCard(file, fields, undefined, true), { error: "저장할 파일을 선택해주세요." });
  const staged = editorCard({ ...file, staged: { id: "T", name: "a.pdf" } }, fields, undefined, true).card;
  assert.deepEqual([staged.type, staged.value, staged.fileID], ["file", "a.pdf", "T"]);
  const stored = editorCard({ ...file, storedFile: { name: "b.png", fileID: "F" } }, fields, undefined, true).card;
  assert.deepEqual([stored.value, stored.fileID], ["b.png", "F"]);
});

test("only a PNG data URL becomes the staged file's thumbnail", () => {
  assert.equal(thumbnailUrl({ dataURL: "data:image/png;base64,AAAA" }), "data:image/png;base64,AAAA");
  for (const preview of [{ dataURL: "data:image/svg+xml;base64,AAAA" }, { dataURL: "file:///etc/passwd" }, {}, null]) {
    assert.equal(thumbnailUrl(preview), "", JSON.stringify(preview));
  }
});
