% Vexlen in GNU Octave: identifiers, messages, shapes and values.

%!function bits = as_bits (x)
%!  bits = typecast (x(:), 'uint64');
%!endfunction

%!function x = random_array (sz)
%!  x = randn (sz) .* 2 .^ randi ([-30 30], sz);
%!endfunction

%!error id=Arbusk:Vexlen:BadNInput Vexlen ()
%!error id=Arbusk:Vexlen:BadNInput Vexlen (1, 2, 3)
%!error id=Arbusk:Vexlen:BadNInput [a, b] = Vexlen (1, 2, 3)
%!error id=Arbusk:Vexlen:BadNOutput [a, b] = Vexlen (1)
%!error id=Arbusk:Vexlen:BadTypeInput1 Vexlen (single (1))
%!error id=Arbusk:Vexlen:BadTypeInput1 Vexlen (int8 (1))
%!error id=Arbusk:Vexlen:BadTypeInput1 Vexlen (true)
%!error id=Arbusk:Vexlen:BadTypeInput1 Vexlen ('ab')
%!error id=Arbusk:Vexlen:BadTypeInput1 Vexlen ([1+2i, 3])
%!error id=Arbusk:Vexlen:BadTypeInput1 Vexlen ({1})
%!error id=Arbusk:Vexlen:BadTypeInput1 Vexlen (single (1), 0)
%!error id=Arbusk:Vexlen:BadTypeInput1 Vexlen (sparse ([1 0 2]))
%!error id=Arbusk:Vexlen:BadSizeInput1 Vexlen (zeros (0, 2^32), 3)
%!error <^Vexlen: \*\*\* Vexlen\[mex\]: Input must have fewer than 2\^31 elements in all and fewer than 2\^31 along each dimension\.$> Vexlen (zeros (0, 2^31))
%!error id=Arbusk:Vexlen:BadTypeInput2 Vexlen (1, 'a')
%!error id=Arbusk:Vexlen:BadTypeInput2 Vexlen (1, '')
%!error id=Arbusk:Vexlen:BadTypeInput2 Vexlen (1, true)
%!error id=Arbusk:Vexlen:BadTypeInput2 Vexlen (1, {})
%!error id=Arbusk:Vexlen:BadSizeInput2 Vexlen (1, [1 2])
%!error id=Arbusk:Vexlen:BadValueInput2 Vexlen (1, 0)
%!error id=Arbusk:Vexlen:BadValueInput2 Vexlen (1, -1)
%!error id=Arbusk:Vexlen:BadValueInput2 Vexlen (1, 0.5)
%!error id=Arbusk:Vexlen:BadValueInput2 Vexlen (1, 1.5)
%!error id=Arbusk:Vexlen:BadValueInput2 Vexlen (1, NaN)
%!error id=Arbusk:Vexlen:BadValueInput2 Vexlen (1, -Inf)

%!error <^Vexlen: \*\*\* Vexlen\[mex\]: 1 or 2 inputs required\.$> Vexlen ()
%!error <^Vexlen: \*\*\* Vexlen\[mex\]: 1 output allowed\.$> [a, b] = Vexlen (1)
%!error <^Vexlen: \*\*\* Vexlen\[mex\]: Input must be real double\.$> Vexlen (single (1))
%!error <^Vexlen: \*\*\* Vexlen\[mex\]: Input must be full, not sparse\.$> Vexlen (sparse (1))
%!error <^Vexlen: \*\*\* Vexlen\[mex\]: 2nd input must be scalar index\.$> Vexlen (1, [1 2])
%!error <^Vexlen: \*\*\* Vexlen\[mex\]: Dimension must be a positive integer scalar\.$> Vexlen (1, 0)

%!test
%! % Output shapes.
%! assert (size (Vexlen (ones (1, 5))), [1 1]);
%! assert (size (Vexlen (ones (5, 1))), [1 1]);
%! assert (size (Vexlen (ones (1, 1, 5))), [1 1]);
%! assert (size (Vexlen (ones (4, 3))), [1 3]);
%! assert (size (Vexlen (ones (4, 3), 2)), [4 1]);
%! assert (size (Vexlen (ones (3, 4, 2), 2)), [3 1 2]);
%! assert (size (Vexlen (ones (3, 4, 2), 3)), [3 4]);
%! assert (size (Vexlen (ones (4, 3), [])), [1 3]);
%! assert (size (Vexlen (ones (4, 3), int8 ([]))), [1 3]);
%! assert (size (Vexlen (zeros (0, 0))), [0 0]);
%! assert (size (Vexlen (zeros (0, 3))), [0 0]);
%! assert (size (Vexlen (zeros (1, 0))), [0 0]);
%! assert (size (Vexlen (zeros (0, 3), 2)), [0 0]);
%! assert (size (Vexlen (zeros (0, 3), 3)), [0 3]);
%! assert (class (Vexlen (ones (2, 2))), 'double');
%! assert (isreal (Vexlen (ones (2, 2))));

%!test
%! % Known values; an integer-class Dim works like its value.
%! assert (Vexlen ([3 4]), 5);
%! assert (Vexlen ([3 4; 6 8], 2), [5; 10]);
%! assert (Vexlen ([3 4; 6 8], int32 (2)), [5; 10]);
%! assert (Vexlen ([3 4; 6 8], uint8 (1)), [sqrt(45), sqrt(80)]);
%! assert (Vexlen (-7), 7);
%! assert (Vexlen ([1e200 0]), Inf);
%! assert (Vexlen ([1e-170 1e-170]), 0);
%! assert (Vexlen ([2^27, ones(1, 12)]), 2^27);
%! ans = [];
%! Vexlen ([6 8]);
%! assert (ans, 10);

%!test
%! % Magnitudes: a Dim beyond the dimensions, or of extent 1.
%! % abs keeps the sign of -0 only here, so -0 is checked on its own.
%! x = [-1 2 0 -Inf; 3 -4 5 6];
%! for d = {3, 1e10, Inf}
%!   y = Vexlen (x, d{1});
%!   assert (size (y), size (x));
%!   assert (as_bits (y), as_bits (abs (x)));
%! end
%! y = Vexlen ([-0; -Inf; 2], 2);
%! assert (as_bits (y), as_bits ([-0; Inf; 2]));
%! % A NaN comes back with its sign bit inverted, its payload kept.
%! n = typecast (uint32 ([291, 2146959360]), 'double');   % 0x7FF8000000000123
%! y = Vexlen ([n; -n], 2);
%! assert (typecast (y, 'uint32'), uint32 ([291; 4294443008; 291; 2146959360]));

%!test
%! % Every kernel's shape, against the squares added in order.
%! rand ('seed', 1); randn ('seed', 1);
%! shapes = {[10 3], 2; [1 3], 2; [10 7], 2; [100 8], 2; [9999 8], 2;
%!           [10000 8], 2; [9999 13], 2; [10000 13], 2; [10000 14], 2;
%!           [75000 14], 2; [4 3], 1; [3 4], 1; [3 2 2], 1; [10 3 2], 2;
%!           [5 20 3], 2; [17 9], 1; [7 6 5], 3; [9 11 2], 2; [1 1000], 2;
%!           [2 3 4 5], 4; [6 5 4 3 2], 3};
%! for i = 1:rows (shapes)
%!   x = random_array (shapes{i, 1});
%!   d = shapes{i, 2};
%!   y = Vexlen (x, d);
%!   expected = in_order_norms (x, d);
%!   assert (size (y), size (expected));
%!   % (A third argument of assert is a tolerance, not a message.)
%!   assert (isequal (as_bits (y), as_bits (expected)), 'shape %d: not the bits of the squares added in order', i);
%!   if (d == find (size (x) != 1, 1))
%!     assert (as_bits (Vexlen (x)), as_bits (y));
%!   end
%! end

%!test
%! % Long vectors, alone or a few side by side, whose chains may be added a
%! % block of squares at a time: ordinary values, ties that the sum's parity
%! % settles (a sum in [2^53, 2^54) plus squares of 1 and 1.5), and a sum
%! % that overflows late.
%! rand ('seed', 2); randn ('seed', 2);
%! ties = [3 * 2^25; 1 + 0.5 * (rand(19999, 1) < 0.4)];
%! climbing = 2.95e152 + rand(3000, 1) * 1e150;
%! cases = {random_array([20000 1]), 1; random_array([1 20000]), 2;
%!          random_array([7000 3]), 1; ties, 1; [ties, flipud(ties)], 1;
%!          climbing, 1};
%! for i = 1:rows (cases)
%!   x = cases{i, 1};
%!   d = cases{i, 2};
%!   assert (isequal (as_bits (Vexlen (x, d)), as_bits (in_order_norms (x, d))), 'case %d: not the bits of the squares added in order', i);
%! end

%!test
%! % The input is only read.
%! x = [3 4; 5 12];
%! y = Vexlen (x, 2);
%! assert (x, [3 4; 5 12]);
