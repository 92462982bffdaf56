% Tornquil in GNU Octave: identifiers, outputs and reproducible seeding.

%!shared pool, probe
%! pool = [1 0 2 3 0 1; 0 1 2 0 5 1];
%! probe = [1 0; 0 1];

%!error id=Arbusk:Tornquil:BadNInput Tornquil (4, [1 2 3], pool, probe, 5, 2)
%!error id=Arbusk:Tornquil:BadNOutput [a, b, c, d, e, f] = Tornquil (4, [1 2 3], pool, probe, 5, 2, 0)
%!error id=Arbusk:Tornquil:BadTypeInput3 Tornquil (4, [1 2 3], single (pool), probe, 5, 2, 0)
%!error id=Arbusk:Tornquil:BadTypeInput4 Tornquil (4, [1 2 3], pool, probe + 1i, 5, 2, 0)
%!error id=Arbusk:Tornquil:BadTypeInput3 Tornquil (4, [1 2 3], sparse (pool), probe, 5, 2, 0)
%!error id=Arbusk:Tornquil:BadTypeInput2 Tornquil (4, int32 ([1 2 3]), pool, probe, 5, 2, 0)
%!error id=Arbusk:Tornquil:BadSizeInput1 Tornquil ([], [1 2 3], pool, probe, 5, 2, 0)
%!error id=Arbusk:Tornquil:BadSizeInput7 Tornquil (4, [1 2 3], pool, probe, 5, 2, [])
%!error id=Arbusk:Tornquil:BadSizeInput2 Tornquil (4, [1 2 3], pool, probe, 5, 2, 0)
%!error id=Arbusk:Tornquil:BadSizeInput4 Tornquil (3, [1 2 3], pool, [1 0], 5, 2, 0)
%!error id=Arbusk:Tornquil:BadValueInput2 Tornquil (3, [1 2 4], pool, probe, 5, 2, 0)
%!error id=Arbusk:Tornquil:BadValueInput2 Tornquil (3, [1 0 2], pool, probe, 5, 2, 0)
%!error <^Tornquil: \*\*\* Tornquil\[mex\]: 7 inputs required\.$> Tornquil (1)
%!error id=Arbusk:Tornquil:BadValueInput1 Tornquil (NaN, [], pool, probe, 5, 2, 0)
%!error id=Arbusk:Tornquil:BadValueInput1 Tornquil (Inf, [1 2 3], pool, probe, 5, 2, 0)
%!error id=Arbusk:Tornquil:BadValueInput1 Tornquil (3e9, [1 2 3], pool, probe, 5, 2, 0)
%!error id=Arbusk:Tornquil:BadSizeInput4 Tornquil (1, 1, zeros (0, 3), zeros (0, 2^31), 5, 1, 0)
%!error id=Arbusk:Tornquil:BadSizeInput3 Tornquil (1, 1, zeros (0, 2^31), zeros (0, 3), 5, 1, 0)
%!error <^Tornquil: \*\*\* Tornquil\[mex\]: Input 4 \(probe matrix\) must have fewer than 2\^31 rows and fewer than 2\^31 columns\.$> Tornquil (1, 1, zeros (0, 3), zeros (0, 2^31), 5, 1, 0)
%!error <^Tornquil: \*\*\* Tornquil\[mex\]: Input 3 must be a full real double array\.$> Tornquil (4, [1 2 3], single (pool), probe, 5, 2, 0)

%!test
%! % Every output is a 1x1 real double; only those asked for are returned.
%! [t, d, j, best, c] = Tornquil (3, [1 2 3], pool, probe, 100, 2, 0);
%! for v = {t, d, j, best, c}
%!   assert (size (v{1}), [1 1]);
%!   assert (class (v{1}), 'double');
%!   assert (isreal (v{1}));
%! end
%! assert (t, 3);
%! assert (any (d == [1 2 3]));
%! t1 = Tornquil (3, [1 2 3], pool, probe, 100, 2, 0);
%! assert (t1, t);
%! [t2, d2] = Tornquil (3, [1 2 3], pool, probe, 100, 2, 0);
%! assert ([t2 d2], [t d]);

%!test
%! % Block 3 holds the pair of value 5: member 1 against probe column 2.
%! [t, d, j, best, c] = Tornquil (5, [3 3 3 3 3], pool, probe, 5, 2, 0);
%! assert ([t d j best c], [1 3 1 5 2]);
%! % Target level 6 is never passed: all five trials run.
%! [t, d, j, best, c] = Tornquil (5, [3 3 3 3 3], pool, probe, 6, 2, 0);
%! assert ([t d j best c], [5 3 1 5 2]);

%!test
%! % A seed factor of 0 makes calls repeat exactly; only first elements count
%! % and inputs after the seventh are ignored.
%! list = 1:3;
%! a = cell (1, 5); b = cell (1, 5);
%! [a{:}] = Tornquil (20, [list list list list list list list], pool, probe, 6, 2, 0);
%! [b{:}] = Tornquil ([20 1], [list list list list list list list], pool, probe, [6 0], [2 9], [0 5], 'extra');
%! assert (a, b);
%! [b{:}] = Tornquil (20, [list list list list list list list], pool, probe, 6, 2, -0);
%! assert (a, b);
%! [b{:}] = Tornquil (20, [list list list list list list list], pool, probe, 6, 2, NaN);
%! assert (a, b);

%!test
%! % No trial: the trial limit as truncated, then the starting values.
%! [t, d, j, best, c] = Tornquil (0.5, [], pool, probe, 5, 2, 0);
%! assert ([t d j best c], [0 0 1 -2147483648 1]);
%! [t, d, j, best, c] = Tornquil (-3.7, [], pool, probe, 5, 2, 0);
%! assert ([t d j best c], [-3 0 1 -2147483648 1]);

%!test
%! % Scans against Octave's own products, on small whole numbers (exact
%! % sums, many ties) with every trial on the same block, so the draws do
%! % not matter: the first largest value in scan order (probe column outer,
%! % member inner) wins, and a target above every value runs all trials.
%! rand ('seed', 3);
%! ran = 0;
%! for i = 1:200
%!   m = randi ([0 6]); cols = randi ([1 12]); n = randi ([1 4]);
%!   pool = randi ([-3 3], m, cols); probe = randi ([-3 3], m, n);
%!   G = randi ([1 cols]) - 0.5 * (rand () < 0.3);
%!   members = ceil (G);
%!   D = randi ([1 max(1, floor ((cols - members) / fix (max (G, 1))) + 1)]);
%!   if (fix (G) == 0), D = randi ([1 9]); end
%!   first = (D - 1) * fix (G);
%!   if (first + members > cols), continue; end
%!   N = randi ([1 5]);
%!   [t, d, j, best, c] = Tornquil (N, repmat (D, 1, N), pool, probe, 1e9, G, 0);
%!   V = pool(:, first + (1:members))' * probe;
%!   [top, at] = max (V(:));
%!   assert ([t d j best c], [N D mod(at - 1, members) + 1 top floor((at - 1) / members) + 1]);
%!   ran += 1;
%! end
%! assert (ran > 150);
