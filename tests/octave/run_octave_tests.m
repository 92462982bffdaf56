function run_octave_tests (varargin)
% RUN_OCTAVE_TESTS  Runs Octave's test blocks and fails when one fails.
%   run_octave_tests                  the test files of this folder
%   run_octave_tests (NAME, ...)      the test blocks of the named files or
%                                     functions, e.g. 'Vexlen' (its help
%                                     file's blocks)
% Prints "N passed, M failed" and raises an error when a test fails or none
% ran: Octave's own `test` reports failures but always returns normally.
  names = varargin;
  if isempty (names)
    names = {'vexlen_tests.m', 'tornquil_tests.m'};
  end
  passed = 0;
  failed = 0;
  for i = 1:numel (names)
    [n, nmax] = test (names{i}, 'quiet', stdout);
    printf ('%s: %d of %d passed\n', names{i}, n, nmax);
    passed += n;
    failed += nmax - n;
    if nmax == 0
      failed += 1;
      printf ('%s: no tests found\n', names{i});
    end
  end
  printf ('%d passed, %d failed\n', passed, failed);
  if failed > 0 || passed == 0
    error ('run_octave_tests:Failed', '%d of %d tests failed', failed, passed + failed);
  end
end
