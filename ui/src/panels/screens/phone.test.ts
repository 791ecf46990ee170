import { describe, expect, it } from 'vitest';
import type { ScreenNode, ScreenPreview } from '../../lib/native';
import { cutText } from '../../lib/cut';
import { cardOf, screenEdges } from './phone';

const preview = (p: Partial<ScreenPreview>): ScreenPreview => ({
  has_appbar: false,
  appbar_title: null,
  has_fab: false,
  has_bottom_nav: false,
  has_drawer: false,
  body_type: null,
  elements: [],
  bg_color: null,
  widget_tree: [],
  ...p,
});
const screen = (name: string, p?: ScreenPreview, type: ScreenNode['node_type'] = 'screen'): ScreenNode => ({
  id: name,
  name,
  file: `lib/${name}.dart`,
  node_type: type,
  navigates_to: [],
  ...(p ? { preview: p } : {}),
});

describe('the phone card of a screen', () => {
  it('shows the app bar, drawer, body, floating button, bottom bar and tint of its preview', () => {
    const card = cardOf(screen('HomeScreen', preview({ has_appbar: true, appbar_title: 'Orders', has_drawer: true, body_type: 'ListView', has_fab: true, has_bottom_nav: true, bg_color: '#2196F3' })));
    expect(card).toEqual({
      name: 'HomeScreen',
      kind: 'screen',
      appBar: { title: 'Orders' },
      drawer: true,
      body: 'ListView',
      controls: [],
      fab: true,
      bottomNav: true,
      tint: '#2196F333',
      previewed: true,
    });
  });

  it('names the app bar after the class when the title is unknown, and has none without one', () => {
    expect(cardOf(screen('A', preview({ has_appbar: true }))).appBar).toEqual({ title: 'A' });
    expect(cardOf(screen('A', preview({ has_appbar: false, appbar_title: 'x' }))).appBar).toBeNull();
  });

  it('keeps the first six controls, a button label cut to twelve characters and no icon label', () => {
    const elements = [
      { kind: 'button', label: 'onPressed: () {}, child: const Text(' },
      { kind: 'input', label: 'Email' },
      { kind: 'image', label: null },
      { kind: 'text', label: 'Welcome' },
      { kind: 'list', label: '  ' },
      { kind: 'card', label: null },
      { kind: 'tab', label: null },
      { kind: 'icon', label: 'add' },
    ];
    expect(cardOf(screen('S', preview({ elements }))).controls).toEqual([
      { kind: 'button', text: 'onPressed: (' },
      { kind: 'input', text: 'Email' },
      { kind: 'image', text: null },
      { kind: 'text', text: 'Welcome' },
      { kind: 'list', text: null },
      { kind: 'card', text: null },
    ]);
  });

  it('cuts titles, names and button labels by characters, never through an emoji', () => {
    // Each text is cut where an emoji (two UTF-16 units) stands at the limit.
    const cases: [string, number, string][] = [
      ['Story 📖 Generator', 7, 'Story …'],
      ['Story 📖 Generator', 8, 'Story 📖…'],
      ['📖📖📖', 3, '📖📖📖'],
      ['📖📖📖📖', 3, '📖📖…'],
      ['Orders', 16, 'Orders'],
    ];
    for (const [text, n, shown] of cases) expect(cutText(text, n), `${text} at ${n}`).toBe(shown);
    const button = cardOf(screen('S', preview({ elements: [{ kind: 'button', label: 'Save changes 💾 now' }] })));
    expect(button.controls[0].text).toBe('Save changes');
    const emoji = cardOf(screen('S', preview({ elements: [{ kind: 'button', label: 'Send it now🚀!' }] })));
    expect(emoji.controls[0].text).toBe('Send it now🚀');
  });

  it('takes no tint from a colour that is not "#" and six digits, and shows a node without a preview by name only', () => {
    expect(cardOf(screen('S', preview({ bg_color: 'blue' }))).tint).toBeNull();
    const bare = cardOf(screen('ConfirmDialog', undefined, 'dialog'));
    expect(bare).toMatchObject({ kind: 'dialog', previewed: false, appBar: null, controls: [] });
  });

  it('draws only the navigation edges whose two ends are cards', () => {
    const nodes = [screen('A'), screen('B'), screen('C')];
    expect(screenEdges(nodes, [{ from: 'A', to: 'B' }, { from: 'B', to: 'Gone' }, { from: 'C', to: 'A' }])).toEqual({ ends: Int32Array.from([0, 1, 2, 0]) });
  });
});
