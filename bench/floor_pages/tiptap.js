// A bare TipTap editor (core and starter kit), nothing else on the page.
import { Editor } from '@tiptap/core';
import StarterKit from '@tiptap/starter-kit';
import { layOut, probe } from './floor.js';

const element = document.getElementById('editor');
const { text, paragraphMargin } = layOut(element);
const editor = new Editor({
  element,
  extensions: [StarterKit],
  content: { type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text }] }] },
});
const style = document.createElement('style');
style.textContent = `.ProseMirror { outline: none; height: 100%; } .ProseMirror p { margin: ${paragraphMargin}; }`;
document.head.appendChild(style);
editor.commands.focus('end');
probe.ready = true;
