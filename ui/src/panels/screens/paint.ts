// A phone card painted on the drawing's canvas, when many are in view or they are small: the
// phone's outline, its app bar and title, floating button, bottom bar and name, as PhoneCard.svelte
// draws them at the same detail, without the controls (too small to see there).
import type { Detail } from '../../components/graph/GraphView.svelte';
import { cutText } from '../../lib/cut';
import { KIND_WORD, type PhoneCard } from './phone';

const W = 150, H = 260, TOP = -140;
const X0 = -W / 2;

/** Text too small to read on screen is left out. */
const readable = (px: number, k: number) => px * k >= 5;

export function paintCard(ctx: CanvasRenderingContext2D, card: PhoneCard, detail: Detail, picked: boolean, k: number) {
  ctx.beginPath();
  ctx.roundRect(X0, TOP, W, H, 14);
  ctx.fillStyle = '#0f1117';
  ctx.fill();
  ctx.lineWidth = picked ? Math.max(4, 2 / k) : 2;
  ctx.strokeStyle = picked ? '#ffd27a' : '#4a5268';
  ctx.stroke();
  if (card.tint) {
    ctx.fillStyle = card.tint;
    ctx.fillRect(X0 + 4, TOP + 4, W - 8, H - 8);
  }
  ctx.fillStyle = '#2a3550';
  if (card.appBar) ctx.fillRect(X0 + 4, TOP + (detail === 'plain' ? 14 : 16), W - 8, detail === 'plain' ? 26 : 30);
  if (detail !== 'plain') {
    if (card.bottomNav) ctx.fillRect(X0 + 4, TOP + H - 32, W - 8, 28);
    if (card.fab) {
      ctx.beginPath();
      ctx.arc(-X0 - 22, TOP + H - (card.bottomNav ? 52 : 22), 12, 0, 2 * Math.PI);
      ctx.fillStyle = '#c792ea';
      ctx.fill();
    }
    if (readable(12, k)) {
      ctx.textBaseline = 'alphabetic';
      if (card.kind !== 'screen') {
        ctx.font = '10px system-ui, sans-serif';
        ctx.fillStyle = '#ffd27a';
        ctx.textAlign = 'center';
        ctx.fillText(KIND_WORD[card.kind], 0, TOP + 12);
      }
      if (card.appBar) {
        ctx.font = '600 12px system-ui, sans-serif';
        ctx.fillStyle = '#e8eaf0';
        ctx.textAlign = 'left';
        ctx.fillText(cutText(card.appBar.title, card.drawer ? 13 : 16), X0 + (card.drawer ? 30 : 12), TOP + 36);
      }
    }
  }
  if (readable(13, k)) {
    ctx.font = '600 13px system-ui, sans-serif';
    ctx.fillStyle = '#e8eaf0';
    ctx.textAlign = 'center';
    ctx.fillText(cutText(card.name, 22), 0, TOP + H + 16);
  }
}
