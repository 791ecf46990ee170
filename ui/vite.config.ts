import type { Plugin } from 'vite';
import { defineConfig } from 'vitest/config';
import { svelte } from '@sveltejs/vite-plugin-svelte';

// KaTeX's stylesheet names woff2, woff and ttf files for every face; the web view reads woff2, so the
// other two are dropped and never packed into the program.
function katexWoff2Only(): Plugin {
  return {
    name: 'katex-woff2-only',
    enforce: 'pre',
    transform(code, id) {
      if (!/katex(\.min)?\.css$/.test(id)) return null;
      return code.replace(/,\s*url\([^)]*\.woff\)\s*format\(["']woff["']\)\s*,\s*url\([^)]*\.ttf\)\s*format\(["']truetype["']\)/g, '');
    },
  };
}

export default defineConfig(({ mode }) => ({
  base: './',
  plugins: [katexWoff2Only(), svelte()],
  clearScreen: false,
  server: { port: 1420, strictPort: true },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    assetsDir: 'assets',
    chunkSizeWarningLimit: 1500,
    reportCompressedSize: false,
    rollupOptions: {
      output: {
        // The entry names stay fixed so the program's tests and links can name them; chunks are hashed.
        entryFileNames: 'app.js',
        chunkFileNames: 'assets/[name]-[hash].js',
        // Libraries the diagram chunks share with ours get chunks of their own, so a change to our
        // code does not rename every diagram chunk.
        manualChunks: (id) => {
          if (id.includes('/node_modules/dompurify/')) return 'purify';
          if (id.includes('/node_modules/marked/')) return 'marked';
          return undefined;
        },
        assetFileNames: (info) =>
          (info.names ?? []).some((n) => n === 'index.css') ? 'style.css' : 'assets/[name]-[hash][extname]',
      },
    },
  },
  // Workers are started as modules; the import worker loads its YAML parser as a chunk of its own.
  worker: { format: 'es' },
  // Tests run on Svelte's client build, whose effects run: the panels' state is read by effects.
  resolve: mode === 'test' ? { conditions: ['browser'] } : undefined,
  test: {
    include: ['src/**/*.test.ts'],
    // A busy machine runs these slower; a test fails on what it checks, not on the clock.
    testTimeout: 60000,
  },
}));
