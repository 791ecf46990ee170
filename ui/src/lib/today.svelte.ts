// Today as the user's clock and zone give it, looked at again every minute: a list that shows only
// the time of today's entries gives their date once the day moves on (midnight passed with the window
// open, the machine woken the next morning, the clock or zone changed), without waiting for another
// change to draw it again.
const CHECK_MS = 60_000;

class Today {
  now = $state.raw(new Date());

  constructor() {
    setInterval(() => {
      const now = new Date();
      if (now.toDateString() !== this.now.toDateString()) this.now = now;
    }, CHECK_MS);
  }
}

export const today = new Today();
