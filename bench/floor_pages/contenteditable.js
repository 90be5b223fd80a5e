// A contenteditable doing one raw IndexedDB put per input event, of a note record into a store of
// the app's shape, and nothing else.
import { layOut, probe } from './floor.js';

const element = document.getElementById('editor');
const { text } = layOut(element);
element.textContent = text;

const opening = indexedDB.open('floor-raw-put', 1);
opening.onupgradeneeded = () => {
  const store = opening.result.createObjectStore('notes', { keyPath: 'id', autoIncrement: true });
  for (const index of ['user_id', 'created_at', 'title', 'content']) store.createIndex(index, index);
};
opening.onsuccess = () => {
  const database = opening.result;
  const createdAt = new Date();
  element.addEventListener('input', () => {
    const started = performance.now();
    const transaction = database.transaction('notes', 'readwrite');
    const content = JSON.stringify({ type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text: element.textContent }] }] });
    transaction.objectStore('notes').put({ id: 1, user_id: 'bench-user', created_at: createdAt, title: '', content });
    transaction.oncomplete = () => probe.commits.push({ started, done: performance.now() });
  });
  element.focus();
  getSelection().selectAllChildren(element);
  getSelection().collapseToEnd();
  probe.ready = true;
};
