% A short demonstration of the plug-ins on sample data.
printf ('--- Vexlen: Euclidean norms along one dimension ---\n');
X = [3 4 0; 6 8 0; 5 12 84]
printf ('Vexlen(X) (norms of the columns):\n');
disp (Vexlen (X))
printf ('Vexlen(X, 2) (norms of the rows):\n');
disp (Vexlen (X, 2))
printf ('Vexlen(X, 3) (beyond the dimensions: magnitudes):\n');
disp (Vexlen (-X, 3))
A = reshape (1:24, 2, 3, 4);
printf ('size (Vexlen (A, 3)) for a 2x3x4 array: %s\n', mat2str (size (Vexlen (A, 3))));
rand ('seed', 7);
R = rand (1000, 50);
% What Vexlen computes where it sums: the squares added in index order, one
% operation at a time (tests/octave/in_order_norms.m), then the square root.
same = isequal (typecast (Vexlen (R, 2), 'uint64'), typecast (in_order_norms (R, 2), 'uint64'));
printf ('Vexlen(R, 2) equals the squares of each row added in order, bit for bit, on a 1000x50 array: %d\n', same);
printf ('Vexlen(1e200) where nothing is summed: %g (its square would overflow)\n', Vexlen (1e200));
try
  Vexlen (single (1));
catch err
  printf ('Vexlen(single(1)) fails: %s\n  %s\n', err.identifier, err.message);
end

printf ('\n--- Tornquil: randomized block search for the largest dot product ---\n');
Pool = magic (6)
Probe = eye (6);
% Blocks of 2 columns, drawn from a list of 12 entries; the search stops at
% the first trial whose best dot product reaches 36, the largest entry.
% A seed factor of 0 makes the call reproducible.
blockList = repmat ([1 2 3], 1, 4);
[trials, block, member, best, probeColumn] = Tornquil (12, blockList, Pool, Probe, 36, 2, 0);
printf ('trials %d, block %d, member %d, best %g, probe column %d\n', ...
        trials, block, member, best, probeColumn);
printf ('the best pair is Pool column %d against Probe column %d\n', ...
        (block - 1) * 2 + member, probeColumn);
