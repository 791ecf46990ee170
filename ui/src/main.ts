import { mount } from 'svelte';
import App from './App.svelte';
import './app.css';

// index.html paints a placeholder before any script runs; the app takes its place.
const target = document.getElementById('app')!;
target.replaceChildren();
export default mount(App, { target });
