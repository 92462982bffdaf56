## sweep_octave (inputs, folder)
## Runs every call of the sweep's inputs file through the Vexlen and Tornquil
## plug-ins on Octave's path and writes each call's outputs to
## "<folder>/<name>.out", in the sweep's own format (see sweep_cases.h),
## replacing what the folder held.
function sweep_octave (inputs, folder)
  if (exist (folder, "dir"))
    confirm_recursive_rmdir (false, "local");
    [ok, msg] = rmdir (folder, "s");
    if (! ok)
      error ("sweep_octave: cannot clear %s: %s", folder, msg);
    endif
  endif
  [ok, msg] = mkdir (folder);
  if (! ok)
    error ("sweep_octave: cannot make %s: %s", folder, msg);
  endif

  fid = fopen (inputs, "r", "ieee-le");
  if (fid < 0)
    error ("sweep_octave: cannot read %s", inputs);
  endif
  functions = {@Vexlen, @Tornquil};
  count = fread (fid, 1, "uint32=>double");
  for k = 1:count
    name = fread (fid, [1, fread(fid, 1, "uint32=>double")], "char=>char");
    fn = fread (fid, 1, "uint32=>double");
    nout = fread (fid, 1, "uint32=>double");
    nargs = fread (fid, 1, "uint32=>double");
    args = cell (1, nargs);
    for a = 1:nargs
      nd = fread (fid, 1, "uint32=>double");
      extents = fread (fid, [1, nd], "uint64=>double");
      bits = fread (fid, prod (extents), "uint64=>uint64");
      args{a} = reshape (typecast (bits, "double"), [extents, 1, 1](1:max (nd, 2)));
    endfor
    outputs = cell (1, nout);
    [outputs{:}] = functions{fn + 1} (args{:});

    out = fopen (fullfile (folder, [name ".out"]), "w", "ieee-le");
    for o = 1:nout
      y = outputs{o};
      bits = typecast (y(:), "uint64");
      if (fn == 0)
        bits(isnan (y(:))) = uint64 (9221120237041090560);  # 0x7FF8000000000000
      endif
      fwrite (out, ndims (y), "uint64");
      fwrite (out, size (y), "uint64");
      fwrite (out, bits, "uint64");
    endfor
    fclose (out);
  endfor
  fclose (fid);
  printf ("%d calls written to %s\n", count, folder);
endfunction
