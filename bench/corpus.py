# The text of the benchmark corpora, shared by the scripts' generators: put this folder on sys.path
# (the scripts pass it as BENCH) and call seeded_text once, before any other use of `random`.
import random


def seeded_text(seed, word_count=5000):
    """Seeds `random` and answers text(size): size bytes of words drawn from a fixed list."""
    random.seed(seed)
    words = [''.join(random.choice('abcdefghijklmnopqrstuvwxyz') for _ in range(random.randint(2, 9)))
             for _ in range(word_count)]

    def text(size):
        out, n = [], 0
        while n < size:
            w = random.choice(words)
            out.append(w)
            n += len(w) + 1
        return (' '.join(out))[:size].encode()

    return text
