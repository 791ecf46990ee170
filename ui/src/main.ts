import { mount } from 'svelte';
import App from './App.svelte';
import './app.css';

// index.html's placeholder gets its first frame before the app takes its place: in a fresh program
// the app's first layout (font matching above all) would otherwise keep the window blank.
const target = document.getElementById('app')!;
requestAnimationFrame(() =>
  setTimeout(() => {
    target.replaceChildren();
    mount(App, { target });
  }, 0),
);
