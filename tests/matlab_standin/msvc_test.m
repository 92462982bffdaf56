function msvc_test (root, work)
% MSVC_TEST  build_plugins' Visual C++ branch, run in Octave through the
% stand-in for MATLAB's mex, which writes down the cl and link commands
% instead of running them. Each plug-in must be compiled from exactly the
% files that plugin_sources.txt lists for it on x86-64, in its order, every
% file with the same flags (the listed GCC flags have no Visual C++
% counterpart that keeps the arithmetic exact), among them /std:c++17 and
% /fp:precise, none that lets the compiler use AVX (/arch) or contract or
% reorder (/fp:fast, GCC's flags), no cap on the vector-unit path; and each
% linked once from those objects into <name>.mexw64 in the folder asked for.
  if exist (work, 'dir')
    confirm_recursive_rmdir (false, 'local');
    rmdir (work, 's');
  end
  mkdir (work);
  log = fullfile (work, 'mex.log');
  plugins = fullfile (work, 'plugins');
  setenv ('ARBUSK_STANDIN_COMPILER', 'msvc');
  setenv ('ARBUSK_STANDIN_LOG', log);
  build_plugins (plugins);

  expected = listed_for_x86_64 (fullfile (root, 'plugin_sources.txt'));
  lines = regexp (fileread (log), '[^\n]+', 'match');
  names = fieldnames (expected);
  assert (numel (lines) == sum (cellfun (@(n) numel (expected.(n)), names)) + numel (names), ...
          'one command per listed file and one link per plug-in');
  at = 0;
  flags = '';
  for k = 1:numel (names)
    name = names{k};
      for i = 1:numel (expected.(name))
      at += 1;
      source = fullfile (root, expected.(name){i});
      parts = regexp (lines{at}, ['^compile (.*) ', regexptranslate('escape', source), ' /Fo\S+$'], 'tokens', 'once');
      assert (! isempty (parts), 'command %d does not compile %s: %s', at, source, lines{at});
      if isempty (flags)
        flags = parts{1};
      end
      assert (strcmp (parts{1}, flags), '%s is compiled with other flags: %s', source, parts{1});
    end
    % The objects, renamed after compiling, each named after its source.
    at += 1;
    target = fullfile (plugins, [name, '.mexw64']);
    parts = regexp (lines{at}, ['^link link /nologo /dll /export:mexFunction (.*) libmx.lib libmex.lib /out:', ...
                                regexptranslate('escape', target), '$'], 'tokens', 'once');
    assert (! isempty (parts), 'command %d does not link %s: %s', at, target, lines{at});
    objects = regexp (parts{1}, ' ', 'split');
    assert (numel (objects) == numel (expected.(name)), 'the link of %s: %s', name, lines{at});
    for i = 1:numel (objects)
      [~, stem] = fileparts (expected.(name){i});
      assert (! isempty (strfind (objects{i}, stem)), 'the link of %s: object %d is %s', name, i, objects{i});
    end
    assert (exist (fullfile (plugins, [name, '.m']), 'file') == 2, 'no help file %s.m', name);
  end
  words = regexp (flags, '\s+', 'split');
  for wanted = {'/std:c++17', '/fp:precise', '/DMX_COMPAT_32', ['-I', root]}
    assert (any (strcmp (words, wanted{1})), 'the compile flags lack %s: %s', wanted{1}, flags);
  end
  for unwanted = {'^/arch:', '^/fp:(fast|contract)', '^-[mfgWO]', 'ARBUSK_'}
    assert (! any (! cellfun (@isempty, regexp (words, unwanted{1}, 'once'))), ...
            'the compile flags hold %s: %s', unwanted{1}, flags);
  end
  printf ('build_plugins'' Visual C++ branch: %d commands as meant\n', numel (lines));
end

% The files of each plug-in that a 64-bit Windows build compiles, in the
% list's order: those for any machine and those for x86_64.
function expected = listed_for_x86_64 (list)
  expected = struct ();
  for line = regexp (fileread (list), '[^\r\n]+', 'match')
    fields = regexp (strtrim (line{1}), '\s+', 'split');
    if isempty (fields{1}) || fields{1}(1) == '#'
      continue;
    end
    if ! isfield (expected, fields{1})
      expected.(fields{1}) = {};
    end
    if any (strcmp (fields{3}, {'any', 'x86_64'}))
      expected.(fields{1}){end+1} = fields{2};
    end
  end
end
